// The program's exit statuses and its help, run as users run it.
#include <gtest/gtest.h>

#include <algorithm>

#include "report_fixture.h"

namespace {

using report_test::Line;
using report_test::Log;
using report_test::ReportTest;

// One command line and what must come of it. The test compares the status exactly but only
// searches for the text, so a row can quote part of a message.
struct StatusCase {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters, digits and underscores only.
    const char* name;
    std::vector<std::string> arguments;  // "LOG" is a log with two readings, "JUNK" one with none
    // In the rows below, 0 means the output was given, 1 that the command line was understood but
    // the logs yielded nothing to report, and 2 that the command line itself was refused.
    int status;
    // On standard output for status 0, where standard error stays empty; on
    // standard error otherwise.
    const char* saying;
};

// Rows often come in pairs on either side of a limit: COM16 is a valid port without readings here
// (1), COM17 is refused (2). The two empty periods stay empty at the most favourable offset: a
// local end of 01:00 on the 17th is 13:00Z at -12:00, still before 00:00Z on the 18th; a local
// start of 00:00 on the 18th is 10:00Z on the 17th at +14:00, after the end at 08:00Z.
const std::vector<StatusCase> StatusCases{
    {"report", {"LOG"}, 0, "Leq              67.4 dB\n"},
    {"help", {"--help"}, 0, "Usage: krx45d-report [options] LOG...\n"},
    {"version", {"--version"}, 0, "krx45d-report " KRX45D_VERSION "\n"},
    {"no_log", {}, 2, "no LOG given"},
    {"unknown_option", {"--colour", "LOG"}, 2, "unknown option --colour"},
    {"interval_not_offered", {"--interval", "7min", "LOG"}, 2, "--interval is one of"},
    {"threshold_not_a_number", {"--threshold", "loud", "LOG"}, 2, "--threshold needs a level"},
    {"time_not_parsing", {"--from", "yesterday", "LOG"}, 2, "--from needs a time"},
    {"picture_of_unknown_kind", {"--plot", "level.jpg", "LOG"}, 2, "--plot needs a file name ending in .svg or .png"},
    {"value_missing", {"LOG", "--port"}, 2, "--port needs a value"},
    {"missing_log", {"missing.csv"}, 1, "missing.csv: No such file or directory"},
    {"no_reading_in_log", {"JUNK"}, 1, "no usable reading in the logs for this selection"},
    {"no_reading_in_period", {"--from", "2027-01-01", "LOG"}, 1, "no usable reading"},
    {"no_reading_of_port", {"--port", "COM1", "LOG"}, 1, "no usable reading"},
    {"no_reading_of_last_port", {"--port", "COM16", "LOG"}, 1, "no usable reading"},
    {"no_reading_of_meter", {"--port", "hall_2-east", "LOG"}, 1, "no usable reading"},
    {"port_zero", {"--port", "COM0", "LOG"}, 2, "--port needs a port such as COM9"},
    {"port_past_the_last", {"--port", "COM17", "LOG"}, 2, "--port needs a port such as COM9"},
    {"port_zero_padded", {"--port", "COM09", "LOG"}, 2, "--port needs a port such as COM9"},
    {"meter_name_with_space", {"--port", "hall 2", "LOG"}, 2, "--port needs a port such as COM9"},
    {"meter_name_starting_with_dash", {"--port=-hall", "LOG"}, 2, "--port needs a port such as COM9"},
    {"meter_name_too_long", {"--port", std::string(33, 'm'), "LOG"}, 2, "--port needs a port such as COM9"},
    {"threshold_past_int", {"--threshold", "3e9", "--plot", "x.png", "LOG"}, 2, "--threshold needs a level from 0"},
    {"threshold_huge", {"--threshold", "1e308", "LOG"}, 2, "--threshold needs a level from 0"},
    {"threshold_negative", {"--threshold", "-1e7", "--plot", "x.svg", "LOG"}, 2, "--threshold needs a level from 0"},
    {"threshold_highest", {"--threshold", "200", "LOG"}, 0, "Above 200.0 dB   0.000 s in 0 exceedances\n"},
    {"standard_input_twice", {"-", "-"}, 2, "standard input (-) can be read once only"},
    {"period_ending_before_it_starts",
     {"--from", "2026-12-18", "--to", "2026-12-17", "LOG"},
     2,
     "--from must be before --to"},
    // A local time is compared with each reading's own clock: this period is
    // empty at every UTC offset in use (-12:00 to +14:00).
    {"period_from_an_instant_after_a_local_end",
     {"--from", "2026-12-18T00:00:00Z", "--to", "2026-12-17T01:00", "LOG"},
     2,
     "krx45d-report: --from must be before --to (see krx45d-report --help)\n"},
    {"period_from_a_local_start_after_an_instant",
     {"--from", "2026-12-18T00:00", "--to", "2026-12-17T09:00:00+01:00", "LOG"},
     2,
     "krx45d-report: --from must be before --to (see krx45d-report --help)\n"},
    // 09:00 on a clock at +14:00 is 19:00Z the day before: readings may lie in
    // this period, only the log holds none.
    {"period_of_a_local_start_and_an_instant_open_somewhere",
     {"--from", "2026-12-17T09:00", "--to", "2026-12-17T08:00:00Z", "LOG"},
     1,
     "krx45d-report: no usable reading in the logs for this selection\n"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// StatusCase; without it a failure would show the bytes of the struct.
void PrintTo(const StatusCase& c, std::ostream* out) { *out << c.name; }

class ExitStatus : public ::testing::TestWithParam<StatusCase>, protected ReportTest {};

TEST_P(ExitStatus, IsTheOneForTheOutcome) {
    const StatusCase& c = GetParam();
    // Levels are in tenths of a decibel: 60.0 and 70.0 dB for a second each give 10 * log10((10^6
    // + 10^7) / 2) = 67.4 dB, the Leq the "report" row expects.
    const std::string log =
        Write("log.csv", Log({Line("2026-12-17T09:00:00.000+01:00", 600), Line("2026-12-17T09:00:01.000+01:00", 700)}))
            .string();
    // This file exists but holds no reading, which keeps its case apart from that of missing.csv,
    // where opening fails.
    const std::string junk = Write("junk.csv", Log({"not,a,reading,at all"})).string();
    std::vector<std::string> arguments;
    // Only an argument that is exactly LOG or JUNK is replaced; the others, relative file names
    // included, reach the program unchanged.
    for (const std::string& argument : c.arguments)
        arguments.push_back(argument == "LOG" ? log : argument == "JUNK" ? junk : argument);
    const report_test::Outcome outcome = RunProgram(arguments);
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    if (c.status == 0) {
        // A newline at the end of the expected text also pins the end of the line, so further
        // digits or words there would fail.
        EXPECT_NE(outcome.out.find(c.saying), std::string::npos) << outcome.out;
        // A successful run must not even warn.
        EXPECT_EQ(outcome.err, "");
    } else {
        EXPECT_NE(outcome.err.find(c.saying), std::string::npos) << outcome.err;
    }
    // A refused command line gives one line of error and no output, so neither the help text nor
    // part of a report may come with it. Status 1 is not held to this.
    if (c.status == 2) {
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
    }
}

// The name function gives tests such as CommandLines/ExitStatus.IsTheOneForTheOutcome/no_log, so
// one row can be run by a filter.
INSTANTIATE_TEST_SUITE_P(CommandLines, ExitStatus, ::testing::ValuesIn(StatusCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The options are searched for with their value placeholders, so rewording the help means changing
// this list too, and a new option is checked only once it is added here.
TEST(Program, HelpNamesEveryOption) {
    ReportTest test;
    const report_test::Outcome outcome = test.RunProgram({"--help"});
    for (const char* option : {"--interval 1min|5min|15min|1h|1d", "--threshold DB", "--from TIME --to TIME",
                               "--port NAME", "--max-gap SECONDS", "--csv", "--plot FILE.svg|FILE.png"})
        EXPECT_NE(outcome.out.find(option), std::string::npos) << option;
}

}  // namespace
