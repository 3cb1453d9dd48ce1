// Bad lines, missing logs, and logs out of order, overlapping or
// concatenated, which give the same figures as the same readings in order.
#include <gtest/gtest.h>

#include <algorithm>

#include "report/TimeText.h"
#include "report_fixture.h"

namespace {

using report_test::Line;
using report_test::Log;
using report_test::Outcome;
using report_test::ReportTest;

const std::string Good = Line("2026-12-17T09:00:00.000+01:00", 600);

struct BadLine {
    std::string line;
    const char* reason;
};

const std::vector<BadLine> BadLines{
    {"2026-12-17T09:00:01.000+01:00,60.0,600", "not 4 fields"},
    {"2026-12-17T09:00:01.000+01:00,60.0,600,COM9,x", "not 4 fields"},
    {"2026-13-17T09:00:01.000+01:00,60.0,600,COM9", "time does not parse"},
    {"2026-12-17T09:00:01.000+1:00,60.0,600,COM9", "time does not parse"},
    {"2026-12-17T25:00:01.000+01:00,60.0,600,COM9", "time does not parse"},
    {"2026-12-17T09:00:01.000+01:00,6x.0,600,COM9", "level does not parse"},
    {"2026-12-17T09:00:01.000+01:00,60.0,6OO,COM9", "register does not parse"},
    {"2026-12-17T09:00:01.000+01:00,60.0,70000,COM9", "register does not parse"},
    {"2026-12-17T09:00:01.000+01:00,60.0,601,COM9", "level and register differ"},
    {"2026-12-17T09:00:01.000+01:00,60.0,600,/dev/ttyS0", "port is no meter name"},
    {std::string("2026-12-17T09:00:01.000+01:00,60.0,600,COM9\x01\xff\x00zz", 48), "not text"},
    {std::string(300, 'x'), "line too long"},
    {std::string(3 << 20, '7'), "line too long"},  // longer than a block read
};

// Every kind of bad line is skipped and named by file:line and reason; the
// readings around them count.
TEST(BadInput, EachKindOfBadLineIsNamedAndSkipped) {
    ReportTest test;
    std::string text = "time,level_dB,register,port\n" + Good + "\n";
    for (const BadLine& bad : BadLines)
        text += bad.line + "\n";
    text += Line("2026-12-17T09:00:02.000+01:00", 700) + "\n2026-12-17T09:00:0";  // still being written
    const std::string log = test.Write("bad.csv", text).string();
    const Outcome outcome = test.Run({"--csv", log});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const std::vector<report_test::Row> rows = report_test::CsvRows(outcome.out);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("readings"), "2");
    EXPECT_EQ(rows[0].at("Lmax"), "70.0");
    for (std::size_t i = 0; i < std::min<std::size_t>(BadLines.size(), 10); ++i) {
        const std::string expected = log + ":" + std::to_string(i + 3) + ": skipped: " + BadLines[i].reason;
        EXPECT_NE(outcome.err.find(expected), std::string::npos) << expected << "\n" << outcome.err;
    }
    // After ten, the count alone: the bad lines and the unfinished last one.
    EXPECT_EQ(outcome.err.find(":13: skipped"), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find(std::to_string(BadLines.size() + 1) + " lines skipped in all"), std::string::npos)
        << outcome.err;
}

TEST(BadInput, TheUnfinishedLastLineIsNamed) {
    ReportTest test;
    const std::string log =
        test.Write("unfinished.csv", Log({Good}) + Line("2026-12-17T09:00:01.000+01:00", 600)).string();
    const Outcome outcome = test.Run({log});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_NE(outcome.err.find(log + ":3: skipped: unfinished last line"), std::string::npos) << outcome.err;
}

// The others are reported; the exit status says the report is not whole.
TEST(BadInput, AMissingLogIsNamedAndTheOthersCount) {
    ReportTest test;
    const std::string good = test.Write("good.csv", Log({Good})).string();
    const std::string missing = (test.Folder() / "missing.csv").string();
    const Outcome outcome = test.Run({missing, good});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find(missing + ": No such file or directory"), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.out.find("Readings         1"), std::string::npos) << outcome.out;
}

// Readings of two ports over three minutes, 0.2 to 1.4 s apart, with a few
// gaps and a change of offset in the middle (same instants, other clock).
std::vector<std::string> Readings() {
    std::vector<std::string> lines;
    long long utc = report::DaysFromCivil(2026, 10, 25) * 86'400'000LL - 3'600'000LL;
    for (int i = 0; i < 400; ++i) {
        const int offset = i < 200 ? 120 : 60;
        lines.push_back(Line(report::FormatTime(utc, offset), 400 + (i * 37) % 500, i % 3 ? "COM9" : "COM3"));
        utc += 200 + (i * 131) % 1200 + (i % 97 == 0 ? 5000 : 0);
    }
    return lines;
}

class LogOrder : public ::testing::Test, protected ReportTest {
protected:
    // The figures of the readings in order, in both forms.
    void SetUp() override {
        const std::string log = Write("ordered.csv", Log(Readings())).string();
        expectedCsv_ = ReportTest::Run({"--csv", "--interval", "1min", "--threshold", "70", log}).out;
        ASSERT_FALSE(expectedCsv_.empty());
    }
    Outcome Csv(const std::vector<std::string>& logs) const {
        std::vector<std::string> arguments{"--csv", "--interval", "1min", "--threshold", "70"};
        arguments.insert(arguments.end(), logs.begin(), logs.end());
        return ReportTest::Run(arguments);
    }
    std::string expectedCsv_;
};

TEST_F(LogOrder, AReversedLogIsSortedWithANote) {
    std::vector<std::string> lines = Readings();
    std::reverse(lines.begin(), lines.end());
    const std::string log = Write("reversed.csv", Log(lines)).string();
    const Outcome outcome = Csv({log});
    EXPECT_EQ(outcome.out, expectedCsv_);
    EXPECT_NE(outcome.err.find(log + ": not in time order; sorted in memory"), std::string::npos) << outcome.err;
}

TEST_F(LogOrder, ConcatenatedLogsLaterPartFirst) {
    const std::vector<std::string> lines = Readings();
    const std::vector<std::string> first(lines.begin(), lines.begin() + 150);
    const std::vector<std::string> second(lines.begin() + 150, lines.end());
    EXPECT_EQ(Csv({Write("concatenated.csv", Log(second) + Log(first)).string()}).out, expectedCsv_);
}

TEST_F(LogOrder, OverlappingCopiesCountEachReadingOnce) {
    const std::vector<std::string> lines = Readings();
    const std::string a = Write("a.csv", Log({lines.begin(), lines.begin() + 250})).string();
    const std::string b = Write("b.csv", Log({lines.begin() + 100, lines.end()})).string();
    const Outcome outcome = Csv({b, a, a});
    EXPECT_EQ(outcome.out, expectedCsv_);
    EXPECT_EQ(outcome.err, "");
}

// Standard input is read once: a second pass after finding it out of order
// reads what was kept of it.
TEST_F(LogOrder, StandardInputOutOfOrder) {
    std::vector<std::string> lines = Readings();
    std::rotate(lines.begin(), lines.begin() + 300, lines.end());
    const auto input = Write("rotated.csv", Log(lines));
    const Outcome outcome = RunProgram({"--csv", "--interval", "1min", "--threshold", "70", "-"}, input);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, expectedCsv_);
    EXPECT_NE(outcome.err.find("-: not in time order; sorted in memory"), std::string::npos) << outcome.err;
}

}  // namespace
