#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "ScratchFolder.h"

namespace {

std::set<std::string> Options(const std::string& text, const std::regex& option) {
    std::set<std::string> options;
    for (auto match = std::sregex_iterator(text.begin(), text.end(), option); match != std::sregex_iterator(); ++match)
        options.insert(std::regex_replace(match->str(), std::regex(R"(\\-)"), "-"));
    return options;
}

std::string OutputOf(const std::string& program, const std::string& option) {
    std::string text;
    FILE* pipe = popen(("'" + program + "' " + option).c_str(), "r");
    if (pipe == nullptr)
        return text;
    std::array<char, 256> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr)
        text += buffer.data();
    pclose(pipe);
    return text;
}

std::string FileText(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct ManualCase {
    const char* name;
    const char* program;
    const char* page;
    const char* command;
    // The options of other commands the page shows (systemctl's).
    std::set<std::string> othersOptions = {};
};

void PrintTo(const ManualCase& c, std::ostream* os) { *os << c.name; }

class ManualPageTest : public ::testing::TestWithParam<ManualCase> {};

// Every option that --help names, the manual page names, and no other.
TEST_P(ManualPageTest, NamesTheOptionsOfTheHelp) {
    const std::set<std::string> help = Options(OutputOf(GetParam().program, "--help"), std::regex("--[a-z][a-z-]*"));
    std::set<std::string> page = Options(FileText(GetParam().page), std::regex(R"(\\-\\-[a-z](\\-|[a-z])*)"));
    for (const std::string& other : GetParam().othersOptions)
        EXPECT_EQ(page.erase(other), 1u) << other;
    ASSERT_FALSE(help.empty());
    EXPECT_EQ(page, help);
}

// The signals that end a run: what --help says is what the page says.
TEST_P(ManualPageTest, NamesTheSignalsOfTheHelp) {
    const std::regex signal("SIG(TERM|INT|HUP|QUIT|USR1|USR2)");
    EXPECT_EQ(Options(FileText(GetParam().page), signal), Options(OutputOf(GetParam().program, "--help"), signal));
}

// The version the packages carry, so that a user can tell which one runs.
TEST_P(ManualPageTest, VersionIsThePackages) {
    EXPECT_EQ(OutputOf(GetParam().program, "--version"), std::string(GetParam().command) + " " KRX45D_VERSION "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Programs, ManualPageTest,
    ::testing::Values(
        ManualCase{"Program", KRX45D_PROGRAM, KRX45D_MAN_DIR "/krx45d.1", "krx45d"},
        ManualCase{"Report", KRX45D_REPORT, KRX45D_MAN_DIR "/krx45d-report.1", "krx45d-report"},
        ManualCase{"Meter", KRX45D_METER, KRX45D_MAN_DIR "/krx45d-meter.1", "krx45d-meter"},
        ManualCase{
            "Monitor", KRX45D_MONITOR, KRX45D_MAN_DIR "/krx45d-monitor.1", "krx45d-monitor", {"--now", "--user"}}),
    [](const ::testing::TestParamInfo<ManualCase>& info) { return std::string(info.param.name); });

// Every field of the monitor's configuration has its entry on the page: the
// fields a section takes are those the monitor lists when it meets one it
// does not know there.
TEST(MonitorManualPage, NamesEveryFieldOfTheConfiguration) {
    const ScratchFolder folder("monitor-page");
    const std::string page = FileText(KRX45D_MAN_DIR "/krx45d-monitor.1");
    for (const char* section : {"line bus", "meter hall", "log", "mqtt"}) {
        SCOPED_TRACE(section);
        const std::string config = (folder.Path() / "fields.ini").string();
        std::ofstream(config) << "[" << section << "]\nno_such_field = 1\n";
        const std::string error = OutputOf(KRX45D_MONITOR, "'" + config + "' 2>&1");
        std::smatch listed;
        ASSERT_TRUE(std::regex_search(error, listed, std::regex(R"(\(([a-z_, ]+)\)\n$)"))) << error;
        const std::set<std::string> fields = Options(listed[1].str(), std::regex("[a-z_]+"));
        ASSERT_FALSE(fields.empty());
        for (const std::string& field : fields)
            EXPECT_TRUE(std::regex_search(page, std::regex("\n\\.B[IR]? " + field + " ")))
                << field << " of [" << section << "]";
    }
}

}  // namespace
