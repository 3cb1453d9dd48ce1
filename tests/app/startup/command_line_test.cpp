// Reading the command line, and the level text of the reading log.
#include <gtest/gtest.h>

#include <vector>

#include "app/CommandLine.h"
#include "app/ReadingLog.h"

namespace {

struct LineCase {
    const char* name;
    std::vector<const char*> arguments;
    TCommandLine::TAction action;
    bool logReadings;
    const char* logPath;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class CommandLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(CommandLineTest, TakesWhatItKnowsAndIgnoresTheRest) {
    std::vector<const char*> argv{"krx45d"};
    argv.insert(argv.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    const TCommandLine line = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(line.action, GetParam().action);
    EXPECT_EQ(line.logReadings, GetParam().logReadings);
    EXPECT_EQ(line.logPath, GetParam().logPath);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineTest,
    ::testing::Values(LineCase{"None", {}, TCommandLine::caRun, false, ""},
                      LineCase{"Log", {"--log", "readings.csv"}, TCommandLine::caRun, true, "readings.csv"},
                      LineCase{"LogToStandardOutput", {"--log", "-"}, TCommandLine::caRun, true, "-"},
                      LineCase{"LogWithoutAPath", {"--log"}, TCommandLine::caRun, false, ""},
                      LineCase{
                          "UnknownIgnored", {"-geometry", "10x10", "--logfile", "x"}, TCommandLine::caRun, false, ""},
                      LineCase{"Help", {"--log", "a.csv", "--help"}, TCommandLine::caHelp, true, "a.csv"},
                      LineCase{"FirstOfHelpAndVersion", {"--version", "--help"}, TCommandLine::caVersion, false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadingLogText, LevelsHaveOneDecimalAndALeadingZero) {
    EXPECT_EQ(DecibelText(0), "0.0");
    EXPECT_EQ(DecibelText(5), "0.5");
    EXPECT_EQ(DecibelText(120), "12.0");
    EXPECT_EQ(DecibelText(654), "65.4");
    EXPECT_EQ(DecibelText(1309), "130.9");
    EXPECT_EQ(DecibelText(65535), "6553.5");
}

}  // namespace
