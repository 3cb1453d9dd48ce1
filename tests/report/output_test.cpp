// The program's input and output as they go wrong outside it: standard input
// through a pipe and out of order, output that cannot be written (a full
// device, a link to one, a file size limit, too few descriptors, too little
// memory), a picture never left half written, and a log with a clock set
// wrong, reported within bounds of time and memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "report/TimeText.h"
#include "report_fixture.h"

namespace {

using report_test::Line;
using report_test::Log;
using report_test::Outcome;
using report_test::ProgramRun;
using report_test::ReportTest;

namespace fs = std::filesystem;

// Address space limits stop the sanitizers' own start-up.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif

// Readings a second apart from 2026-12-17T00:00+01:00, the level stepping
// through 40.0 to 89.9 dB.
std::vector<std::string> Readings(int count, const std::string& port = "COM9") {
    std::vector<std::string> lines;
    const long long start = report::DaysFromCivil(2026, 12, 17) * 86'400'000LL - 3'600'000LL;
    for (int i = 0; i < count; ++i)
        lines.push_back(Line(report::FormatTime(start + i * 1000LL, 60), 400 + (i * 37) % 500, port));
    return lines;
}

std::vector<std::string> SecondHalfFirst(std::vector<std::string> lines) {
    std::rotate(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(lines.size() / 2), lines.end());
    return lines;
}

// The program reads its input in blocks of 1 MB.
constexpr std::size_t ReadBlockBytes = 1 << 20;

// Small, and larger than a pipe holds and than one block the program reads:
// it finds the disorder before the end, and must keep and read all of it.
TEST(StandardInput, ThroughAPipeOutOfOrderGivesTheFiguresOfTheFile) {
    ReportTest test;
    for (const int count : {200, 30'000}) {
        SCOPED_TRACE(count);
        const std::string text = Log(SecondHalfFirst(Readings(count)));
        if (count > 200) {
            ASSERT_GT(text.size(), ReadBlockBytes);
        }
        const std::string log = test.Write("log.csv", text).string();
        const Outcome byName = test.RunProgram({"--csv", "--interval", "1min", log});
        ASSERT_EQ(byName.status, 0) << byName.err;
        EXPECT_NE(byName.out.find("," + std::to_string(count) + ","), std::string::npos) << byName.out.substr(0, 600);
        const Outcome piped = test.RunProgram(ProgramRun{{"--csv", "--interval", "1min", "-"}, {}, text, ""});
        EXPECT_EQ(piped.status, 0) << piped.err;
        EXPECT_EQ(piped.out, byName.out);
        EXPECT_NE(piped.err.find("krx45d-report: -: not in time order; sorted in memory\n"), std::string::npos)
            << piped.err;
        EXPECT_EQ(piped.err.find("error"), std::string::npos) << piped.err;
    }
}

struct OutputFault {
    const char* name;
    std::vector<std::string> arguments;  // LOG: an hour of readings
    std::string limits;
    const char* standardOutput;  // a device or pipe in place of a file; nullptr: a file
    const char* onStandardError;
};

const std::vector<OutputFault> OutputFaults{
    {"report_to_a_full_device",
     {"--csv", "LOG"},
     "",
     "/dev/full",
     "standard output: write error: No space left on device"},
    {"picture_through_a_link_to_a_full_device",
     {"--plot", "full.svg", "LOG"},
     "",
     nullptr,
     "full.svg: No space left on device"},
    {"interval_rows_past_the_file_size_limit", {"--interval", "1min", "LOG"}, "ulimit -f 8", nullptr, "File too large"},
    // Only the temporary file of the rows meets the limit, a block short of
    // their size: the rows' last write fails, when they are read back.
    {"interval_rows_past_the_file_size_limit_with_output_to_a_device",
     {"--interval", "1min", "LOG"},
     "ulimit -f UNDER_ROWS",
     "/dev/null",
     "COM9: cannot keep the interval rows: File too large"},
    {"interval_rows_past_the_file_size_limit_with_output_to_a_pipe",
     {"--csv", "--interval", "1min", "LOG"},
     "ulimit -f UNDER_ROWS",
     "|",
     "COM9: cannot keep the interval rows: File too large"},
    {"standard_input_kept_past_the_file_size_limit",
     {"--csv", "-"},
     "ulimit -f 8",
     nullptr,
     "-: cannot keep a copy of standard input: File too large"},
    // Temporary files go where TMPDIR says: here a folder that is not there.
    {"interval_rows_without_the_temporary_folder",
     {"--interval", "1min", "LOG"},
     "export TMPDIR=\"$PWD/no-such-folder\"",
     nullptr,
     "COM9: no temporary file for the interval rows: No such file or directory"},
    {"standard_input_without_the_temporary_folder",
     {"--csv", "-"},
     "export TMPDIR=\"$PWD/no-such-folder\"",
     nullptr,
     "-: no temporary file for standard input: No such file or directory"},
    {"picture_past_the_file_size_limit", {"--plot", "level.svg", "LOG"}, "ulimit -f 8", nullptr, "level.svg:"},
    {"too_few_descriptors_for_the_logs",
     {"--interval", "1min", "LOGS"},
     "ulimit -n 64",
     nullptr,
     ": Too many open files"},
};

void PrintTo(const OutputFault& c, std::ostream* out) { *out << c.name; }

// The size of the interval rows the program writes with these arguments, as
// it keeps them until the summary is out.
std::size_t IntervalRowBytes(const ProgramRun& run) {
    ReportTest test;
    const Outcome outcome = test.RunProgram(run.arguments);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    std::size_t bytes = 0;
    std::istringstream lines(outcome.out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("  2026-", 0) == 0 || line.ends_with(",interval"))
            bytes += line.size() + 1;
    EXPECT_GT(bytes, 0u) << outcome.out;
    return bytes;
}

// The 512-byte blocks of a file size limit (ulimit -f of /bin/sh) just under
// this many bytes.
std::size_t BlocksUnder(std::size_t bytes) { return (bytes - 1) / 512; }

class OutputFaultTest : public ::testing::TestWithParam<OutputFault>, protected ReportTest {};

// Whatever could not be written whole is named, and the exit status is 1.
TEST_P(OutputFaultTest, IsNamedWithExitStatusOne) {
    const OutputFault& c = GetParam();
    const std::string text = Log(Readings(3600));
    const std::string log = Write("log.csv", text).string();
    fs::create_symlink("/dev/full", Folder() / "full.svg");
    ProgramRun run{{}, {}, {}, c.limits};
    for (const std::string& argument : c.arguments) {
        if (argument != "LOGS")
            run.arguments.push_back(argument == "LOG" ? log : argument);
        // A log a day: more than there are descriptors.
        for (int day = 0; argument == "LOGS" && day < 80; ++day)
            run.arguments.push_back(Write("day" + std::to_string(day) + ".csv", text).string());
    }
    if (c.arguments.back() == "-")
        run.inputFile = Write("input.csv", text);
    if (const std::size_t under = run.limits.find("UNDER_ROWS"); under != std::string::npos)
        run.limits.replace(under, std::strlen("UNDER_ROWS"), std::to_string(BlocksUnder(IntervalRowBytes(run))));
    if (c.standardOutput) {
        // "|": a pipe to a reader that takes all, as to a pager.
        const std::string redirect = c.standardOutput == std::string("|")
                                         ? "mkfifo out.fifo && { cat out.fifo >/dev/null & } && exec >out.fifo"
                                         : std::string("exec >") + c.standardOutput;
        run.limits = run.limits.empty() ? redirect : run.limits + " && " + redirect;
    }
    const Outcome outcome = RunProgram(run);
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    EXPECT_NE(outcome.err.find(c.onStandardError), std::string::npos) << outcome.err;
    // The link and what it points to are as they were.
    EXPECT_TRUE(fs::is_symlink(Folder() / "full.svg"));
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

INSTANTIATE_TEST_SUITE_P(Faults, OutputFaultTest, ::testing::ValuesIn(OutputFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// A picture that cannot be finished leaves the one before as it was, and no
// temporary file.
TEST(Picture, AFailedWriteLeavesThePictureBefore) {
    ReportTest test;
    const std::string log = test.Write("log.csv", Log(Readings(3600))).string();
    test.Write("level.svg", "the picture before");
    const Outcome outcome = test.RunProgram(ProgramRun{{"--plot", "level.svg", log}, {}, {}, "ulimit -f 8"});
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    EXPECT_EQ(report_test::FileText(test.Folder() / "level.svg"), "the picture before");
    for (const auto& entry : fs::directory_iterator(test.Folder()))
        EXPECT_EQ(entry.path().filename().string().rfind("level.svg", 0) == 0, entry.path().filename() == "level.svg")
            << entry.path();
}

// Each port or meter costs memory: more than there is ends with a message
// and exit status 1, not an abort.
TEST(Memory, TooManyMetersForTheMemoryEndWithAMessage) {
    if (Sanitized)
        GTEST_SKIP() << "the sanitizers need more address space than the limit";
    ReportTest test;
    std::vector<std::string> lines;
    for (int meter = 0; meter < 1500; ++meter) {
        const std::vector<std::string> two = Readings(2, "meter-" + std::to_string(meter));
        lines.insert(lines.end(), two.begin(), two.end());
    }
    std::sort(lines.begin(), lines.end());
    const std::string log = test.Write("log.csv", Log(lines)).string();
    const Outcome outcome = test.RunProgram(ProgramRun{{"--interval", "1h", log}, {}, {}, "ulimit -v 1000000"});
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    EXPECT_NE(outcome.err.find("krx45d-report: out of memory"), std::string::npos) << outcome.err;
}

// Spacings alternating between 60.000 and 60.001 s with --max-gap 60: every
// other spacing is a gap, and the reading before it asks for the median
// spacing. 400,000 such readings take about 0.2 s of processor time; a median
// that walked its 60,001 counts at each took 8 s.
TEST(SpacingMedian, SpacingsAroundTheMaxGapStayFast) {
    ReportTest test;
    constexpr int Count = 400'000;
    std::vector<std::string> lines;
    long long at = report::DaysFromCivil(2026, 12, 17) * 86'400'000LL;
    for (int i = 0; i < Count; ++i, at += i % 2 ? 60'000 : 60'001)
        lines.push_back(Line(report::FormatTime(at, 60), 600));
    const std::string log = test.Write("log.csv", Log(lines)).string();
    const Outcome outcome = test.RunProgram(
        ProgramRun{{"--csv", "--max-gap", "60", log}, {}, {}, Sanitized ? "ulimit -t 6" : "ulimit -t 2"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const std::vector<report_test::Row> rows = report_test::CsvRows(outcome.out);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("readings"), std::to_string(Count));
    EXPECT_EQ(rows[0].at("gaps"), std::to_string(Count / 2 - 1));
    EXPECT_EQ(rows[0].at("median_spacing_s"), "60.000");
}

// A day's log with one reading from a clock that lost its time, and a log of
// two readings eight thousand years apart: each is reported within a few
// seconds of processor time and a bounded address space, the picture stays
// small, and the jumps are named by line.
TEST(WrongClock, IsReportedWithinBoundsAndNamed) {
    ReportTest test;
    std::vector<std::string> day;
    for (const std::string& line : Readings(86'400 / 5))
        day.push_back(line);
    std::vector<std::string> spaced;
    for (std::size_t i = 0; i < day.size(); i += 5)
        spaced.push_back(day[i]);
    spaced.insert(spaced.begin() + static_cast<std::ptrdiff_t>(spaced.size() / 2),
                  Line("1970-01-01T00:00:03.000+00:00", 500));
    const std::string wrong = test.Write("wrong.csv", Log(spaced)).string();
    const std::string wide =
        test.Write("wide.csv",
                   Log({Line("0001-01-01T00:00:00.000+00:00", 500), Line("9999-12-31T00:00:00.000+00:00", 500)}))
            .string();
    const std::string limits = std::string("ulimit -t 30") + (Sanitized ? "" : " && ulimit -v 2000000");
    for (const std::string& log : {wrong, wide}) {
        SCOPED_TRACE(log);
        const Outcome outcome =
            test.RunProgram(ProgramRun{{"--plot", "level.svg", "--max-gap", "86400", log}, {}, {}, limits});
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_LT(fs::file_size(test.Folder() / "level.svg"), 1'000'000u);
        const std::string svg = report_test::FileText(test.Folder() / "level.svg");
        EXPECT_NE(svg.find("1 reading more than a year from these not drawn"), std::string::npos);
    }
    const Outcome wrongClock = test.RunProgram({"--csv", wrong});
    const std::size_t line = spaced.size() / 2 + 2;
    EXPECT_NE(wrongClock.err.find(wrong + ":" + std::to_string(line) + ": the time jumps from "), std::string::npos)
        << wrongClock.err;
    EXPECT_NE(wrongClock.err.find(" to 1970-01-01T00:00:03.000+00:00 (a clock set wrong?)"), std::string::npos)
        << wrongClock.err;
}

}  // namespace
