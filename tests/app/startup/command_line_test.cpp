// Reading the command line.
#include <gtest/gtest.h>

#include <vector>

#include "app/CommandLine.h"

namespace {

struct LineCase {
    const char* name;
    // Without the program's name, which Parse puts in front.
    std::vector<const char*> arguments;
    TCommandLine::TAction action;
    bool logReadings;
    const char* logPath;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class CommandLineTest : public ::testing::TestWithParam<LineCase> {};

// Builds the arguments as main would get them, with the program name first. The array ends without
// main's closing null pointer, so the count alone bounds the reading: a lone --log gives a count
// of 2, and its missing value must be noticed from that.
TCommandLine Parse(const std::vector<const char*>& arguments) {
    std::vector<const char*> argv{"krx45d"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

TEST_P(CommandLineTest, TakesTheOptionsItKnows) {
    const TCommandLine line = Parse(GetParam().arguments);
    EXPECT_EQ(line.action, GetParam().action);
    EXPECT_EQ(line.logReadings, GetParam().logReadings);
    EXPECT_EQ(line.logPath, GetParam().logPath);
    // An accepted line carries no message, even when a mistake stands behind --help.
    EXPECT_EQ(line.mistake, "");
}

// --log takes the next argument whatever it looks like, so "--help" can be a file name and "-"
// stays as it is. The first --help or --version decides and ends the reading: the misspelt --hlep
// behind it goes unnoticed, while a --log before it has already been taken.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineTest,
    ::testing::Values(LineCase{"None", {}, TCommandLine::caRun, false, ""},
                      LineCase{"Log", {"--log", "readings.csv"}, TCommandLine::caRun, true, "readings.csv"},
                      LineCase{"LogToStandardOutput", {"--log", "-"}, TCommandLine::caRun, true, "-"},
                      LineCase{"LogNamedLikeAnOption", {"--log", "--help"}, TCommandLine::caRun, true, "--help"},
                      LineCase{"Help", {"--log", "a.csv", "--help"}, TCommandLine::caHelp, true, "a.csv"},
                      LineCase{"FirstOfHelpAndVersion", {"--version", "--help"}, TCommandLine::caVersion, false, ""},
                      LineCase{"HelpBeforeAMistake", {"--help", "--hlep"}, TCommandLine::caHelp, false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct MistakeCase {
    const char* name;
    std::vector<const char*> arguments;
    // Only the middle of the message; the test adds the program name before it and the usage after
    // it.
    const char* mistake;
};

void PrintTo(const MistakeCase& c, std::ostream* os) { *os << c.name; }

class CommandLineMistakeTest : public ::testing::TestWithParam<MistakeCase> {};

TEST_P(CommandLineMistakeTest, IsOneLineWithTheUsage) {
    const TCommandLine line = Parse(GetParam().arguments);
    EXPECT_EQ(line.action, TCommandLine::caMisused);
    // The whole text is compared, so a new or changed option in the usage has to be entered here
    // too.
    EXPECT_EQ(line.mistake, std::string("krx45d: ") + GetParam().mistake +
                                "; usage: krx45d [--log FILE] [--mqtt URL [--mqtt-node NAME] [--mqtt-password-file "
                                "FILE] [--mqtt-cafile FILE] [--mqtt-discovery[=PREFIX]] [--mqtt-every SECONDS]] "
                                "[--no-window] | --help | --version");
}

// The first mistake from the left wins, so COM9 is reported although --help follows. The interval
// must divide the 86400 seconds of a day: 86400 / 7 leaves 6, so 7 is refused, and "60s" is
// refused as a whole instead of being read as 60. A valid --mqtt-every 60 still fails without
// --mqtt.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineMistakeTest,
    ::testing::Values(
        MistakeCase{"MisspeltOption", {"--hlep"}, "unknown option --hlep"},
        MistakeCase{"OptionWithItsValueJoined", {"--log=a.csv"}, "unknown option --log=a.csv"},
        MistakeCase{"ShortOption", {"-geometry", "10x10"}, "unknown option -geometry"},
        MistakeCase{"LogWithoutAFile", {"--log"}, "--log needs FILE"},
        MistakeCase{"NonOption", {"readings.csv"}, "unexpected argument readings.csv"},
        MistakeCase{"LogTwice", {"--log", "a.csv", "--log", "b.csv"}, "--log given twice"},
        MistakeCase{"MqttNodeWithoutMqtt", {"--mqtt-node", "pc"}, "the --mqtt-... options need --mqtt URL"},
        MistakeCase{"DiscoveryWithoutMqtt", {"--mqtt-discovery=ha"}, "the --mqtt-... options need --mqtt URL"},
        MistakeCase{"DiscoveryPrefixApart", {"--mqtt", "mqtt://b", "--mqtt-discovery", "ha"}, "unexpected argument ha"},
        MistakeCase{"MistakeBeforeHelp", {"--log", "a.csv", "COM9", "--help"}, "unexpected argument COM9"},
        MistakeCase{"IntervalNotDividingADay",
                    {"--mqtt", "mqtt://broker", "--mqtt-every", "7"},
                    "--mqtt-every needs seconds that divide a day (such as 10, 60, 900 or 3600), not \"7\""},
        MistakeCase{"IntervalNotANumber",
                    {"--mqtt", "mqtt://broker", "--mqtt-every", "60s"},
                    "--mqtt-every needs seconds that divide a day (such as 10, 60, 900 or 3600), not \"60s\""},
        MistakeCase{"IntervalWithoutBroker", {"--mqtt-every", "60"}, "the --mqtt-... options need --mqtt URL"}),
    [](const auto& info) { return std::string(info.param.name); });

// The discovery prefix: homeassistant unless given after "=".
TEST(MqttDiscoveryOption, TakesItsPrefixAfterTheEqualsSign) {
    const struct {
        std::vector<const char*> arguments;
        bool discovery;
        // Holds the default even when discovery is off, so only the flag tells whether discovery
        // was asked for.
        const char* prefix;
    } cases[] = {
        {{"--mqtt", "mqtt://b"}, false, "homeassistant"},
        {{"--mqtt", "mqtt://b", "--mqtt-discovery"}, true, "homeassistant"},
        {{"--mqtt", "mqtt://b", "--mqtt-discovery=ha/test"}, true, "ha/test"},
    };
    for (const auto& c : cases) {
        const TCommandLine line = Parse(c.arguments);
        EXPECT_EQ(line.action, TCommandLine::caRun) << line.mistake;
        EXPECT_EQ(line.mqttDiscovery, c.discovery);
        // Everything after the equals sign counts, the slash in "ha/test" included.
        EXPECT_EQ(line.mqttDiscoveryPrefix, c.prefix);
    }
}

}  // namespace
