// Any bytes as a small reading log, reported with the options its first byte
// picks: nothing may crash, the report ends with 0 or 1, every CSV row has
// the header's columns, one row per port is the selection's, and no share of
// covered time passes 100 %.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "report/Report.h"
#include "report/ReportOptions.h"
#include "report/ReportText.h"

namespace {

namespace fs = std::filesystem;

// The log in a folder of its own, removed when the fuzzer ends.
class ScratchLog {
public:
    ScratchLog() {
        std::string pattern = (fs::temp_directory_path() / "krx45d-report-fuzz-XXXXXX").string();
        Require(mkdtemp(pattern.data()) != nullptr);
        folder_ = pattern;
        path_ = (folder_ / "log.csv").string();
    }
    ~ScratchLog() {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    const std::string& Write(const char* bytes, std::size_t size) const {
        std::ofstream(path_, std::ios::binary | std::ios::trunc).write(bytes, static_cast<std::streamsize>(size));
        return path_;
    }

private:
    fs::path folder_;
    std::string path_;
};

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields(1);
    for (const char c : line)
        if (c == ',')
            fields.emplace_back();
        else
            fields.back() += c;
    return fields;
}

void CheckCsv(const std::string& csv) {
    std::istringstream lines(csv);
    std::string header;
    Require(std::getline(lines, header) && header + "\n" == report::CsvHeader);
    const std::vector<std::string> names = Fields(header);
    std::size_t selections = 0;
    for (std::string line; std::getline(lines, line);) {
        const std::vector<std::string> fields = Fields(line);
        Require(fields.size() == names.size());
        selections += fields.back() == "selection" ? 1 : 0;
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i].find("coverage_pct") != std::string::npos)
                Require(std::stod(fields[i]) <= 100.05);
    }
    Require(selections >= 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const ScratchLog log;
    if (size == 0)
        return 0;
    const std::uint8_t pick = data[0];
    std::vector<std::string> arguments{log.Write(reinterpret_cast<const char*>(data) + 1, size - 1)};
    if (pick & 1)
        arguments.push_back("--csv");
    if (pick & 2)
        arguments.insert(arguments.end(), {"--interval", pick & 4 ? "1min" : "1d"});
    if (pick & 8)
        arguments.insert(arguments.end(), {"--threshold", "70"});
    if (pick & 16)
        arguments.insert(arguments.end(), {"--max-gap", "86400"});
    if (pick & 32)
        arguments.insert(arguments.end(), {"--plot", "unused.svg"});
    const report::ParsedOptions parsed = report::ParseOptions(arguments);
    Require(parsed.error.empty());
    std::ostringstream out, err;
    // The picture's request, checked instead of drawn: one history per port,
    // each with its readings.
    const report::SavePicture checkPicture = [](const std::string&, const report::PlotRequest& request, std::string&) {
        Require(!request.ports.empty());
        for (const report::TimeHistory* history : request.ports)
            Require(history && !history->Empty() && history->StartMs() <= history->EndMs());
        return true;
    };
    const int status = report::RunReport(parsed.options, out, err, checkPicture);
    Require(status == 0 || status == 1);
    if (status == 0 && (pick & 1))
        CheckCsv(out.str());
    return 0;
}
