#include "IntervalCheck.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace {

const char* const Columns[][2] = {
    {"start", "start"},
    {"end", "end"},
    {"readings", "readings"},
    {"covered_s", "covered_s"},
    {"coverage_pct", "coverage_pct"},
    {"leq_dB", "Leq"},
    {"lmax_dB", "Lmax"},
    {"lmin_dB", "Lmin"},
};

}  // namespace

report_test::Row IntervalFields(const std::string& payload) {
    static const std::regex field(R"re("(\w+)":("([^"]*)"|[^,}]*))re");
    report_test::Row json;
    for (std::sregex_iterator it(payload.begin(), payload.end(), field), end; it != end; ++it)
        json[(*it)[1]] = (*it)[3].matched ? (*it)[3].str() : (*it)[2].str() == "null" ? "" : (*it)[2].str();
    report_test::Row fields;
    for (const auto& [key, column] : Columns) {
        EXPECT_EQ(json.count(key), 1u) << key << " missing in " << payload;
        fields[column] = json[key];
    }
    return fields;
}

std::vector<report_test::Row> IntervalRows(const std::vector<report_test::Row>& csv) {
    return csv.size() > 1 ? std::vector<report_test::Row>(csv.begin() + 1, csv.end()) : std::vector<report_test::Row>{};
}

void ExpectSameAsReport(const std::vector<std::string>& payloads, const std::vector<report_test::Row>& rows) {
    std::set<std::string> intervals;
    for (const std::string& payload : payloads) {
        const report_test::Row fields = IntervalFields(payload);
        const std::string interval = fields.at("start") + " to " + fields.at("end");
        EXPECT_TRUE(intervals.insert(interval).second) << "sent twice: " << payload;
        const report_test::Row* match = nullptr;
        for (const report_test::Row& row : rows)
            if (row.at("start") + " to " + row.at("end") == interval)
                match = &row;
        if (!match) {
            ADD_FAILURE() << "the report has no interval for " << payload;
            continue;
        }
        for (const auto& [key, column] : Columns)
            EXPECT_EQ(fields.at(column), match->at(column)) << column << " of " << payload;
    }
}
