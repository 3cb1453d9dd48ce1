// The whole program under Xvfb against the simulated meter behind a line
// that takes its time (--line): the rate the program set, adapter latency,
// echo and noise, as a real serial adapter brings them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ChildProcess.h"
#include "Polling.h"
#include "PseudoTerminal.h"
#include "Readout.h"
#include "ScratchFolder.h"
#include "SimulatedMeter.h"
#include "X11Session.h"

namespace {

namespace fs = std::filesystem;

constexpr int WaitMs = 10000;
constexpr int BaudIndex1200 = 3;
constexpr int BaudIndex19200 = 8;
constexpr int BaudIndex115200 = 12;
// The title of every message box of the program.
const char* const BoxTitle = "krx45d";
const QPoint PowerSymbol(864 + 16, 8 + 16);
const std::string NoReading = "   ";

// Whether the terminal is held for one opener; an open that the flag
// refuses counts as held.
bool HeldExclusive(const std::string& device) {
    const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return errno == EBUSY;
    int held = 0;
    ioctl(fd, TIOCGEXCL, &held);
    close(fd);
    return held != 0;
}

class FieldTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(Work()); }

    fs::path Work() const { return root_ / "work"; }
    fs::path ConfigHome() const { return root_ / "config"; }
    fs::path ErrorFile() const { return root_ / "stderr.txt"; }

    void WriteSettings(int baudIndex, int cycleMs) const {
        std::ofstream(Work() / "Init.ini", std::ios::binary) << "9\r\n"
                                                             << baudIndex << "\r\n10\r\n"
                                                             << cycleMs << "\r\n";
    }

    SimulatedMeter& StartMeter(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"--port", "COM9"});
        meter_ = std::make_unique<SimulatedMeter>(ConfigHome(), root_ / "meter.log", arguments);
        EXPECT_TRUE(meter_->Ready());
        return *meter_;
    }

    // The program in the work folder, its standard error kept in ErrorFile().
    void StartProgram(ChildStart start = {}) {
        start.command = {KRX45D_EXECUTABLE};
        start.workingDirectory = Work();
        start.setEnvironment["XDG_CONFIG_HOME"] = ConfigHome().string();
        start.standardError = ErrorFile();
        program_ = session_.Start(std::move(start));
        const std::optional<e2e::WindowInfo> window = session_.FindWindow("Form_main", 15000);
        ASSERT_TRUE(window.has_value());
        window_ = *window;
    }

    std::string Readout() { return e2e::ReadReadout(session_.Screenshot(window_)); }
    bool WaitForReadout(const std::string& expected, int timeoutMs = WaitMs) {
        return WaitUntil([&] { return Readout() == expected; }, timeoutMs);
    }

    // Lines on the program's standard error that hold the text.
    std::vector<std::string> ErrorLines(const std::string& text) const {
        std::vector<std::string> lines;
        std::ifstream file(ErrorFile());
        for (std::string line; std::getline(file, line);)
            if (line.find(text) != std::string::npos)
                lines.push_back(line);
        return lines;
    }
    std::string AllErrors() const {
        std::ifstream file(ErrorFile());
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

    // Many cycles' time for a second box to show, which must not come.
    void ExpectNoSecondBox() {
        EXPECT_FALSE(session_.FindWindow(BoxTitle, 2000).has_value()) << "a second box came up";
    }

    void PressPower() {
        session_.Click(window_.x + PowerSymbol.x(), window_.y + PowerSymbol.y(), e2e::MouseButton::Left);
    }

    // Declared first, so that the folder goes only after everything that ran in it.
    ScratchFolder scratch_{"krx45d-e2e-field"};
    e2e::X11Session session_{1024, 768};
    const fs::path root_ = scratch_.Path();
    std::unique_ptr<SimulatedMeter> meter_;
    pid_t program_ = -1;
    e2e::WindowInfo window_;
};

// A rate, and the latency of the adapter that carries it.
struct Line {
    int baudIndex;
    int latencyMs;
};

void PrintTo(const Line& line, std::ostream* out) {
    *out << "baud index " << line.baudIndex << ", latency " << line.latencyMs << " ms";
}

class PacedLineTest : public FieldTest, public ::testing::WithParamInterface<Line> {};

// At 1200 baud the request and the reply need more than 100 ms on the wire;
// at 115200 a USB adapter's latency is most of the time a reply takes.
TEST_P(PacedLineTest, ReadsAMeterAnsweringAsFastAsItsLineAllows) {
    WriteSettings(GetParam().baudIndex, 100);
    SimulatedMeter& meter =
        StartMeter({"--values", "654", "--line", "--latency", std::to_string(GetParam().latencyMs)});
    StartProgram();
    EXPECT_TRUE(WaitForReadout("65.4")) << "shown: " << Readout();
    ASSERT_TRUE(meter.SetValue(777).has_value());
    EXPECT_TRUE(WaitForReadout("77.7")) << "shown: " << Readout();
}

INSTANTIATE_TEST_SUITE_P(Rates, PacedLineTest, ::testing::Values(Line{BaudIndex1200, 0}, Line{BaudIndex115200, 16}),
                         [](const ::testing::TestParamInfo<Line>& info) {
                             return info.param.baudIndex == BaudIndex1200 ? "At1200" : "At115200WithUsbLatency";
                         });

TEST_F(FieldTest, ATwoWireAdapterThatEchoesTheRequestStillGivesReadings) {
    WriteSettings(BaudIndex19200, 100);
    SimulatedMeter& meter = StartMeter({"--values", "654", "--line", "--latency", "16", "--echo"});
    StartProgram();
    EXPECT_TRUE(WaitForReadout("65.4")) << "shown: " << Readout();
    ASSERT_TRUE(meter.SetValue(777).has_value());
    EXPECT_TRUE(WaitForReadout("77.7")) << "shown: " << Readout();
    EXPECT_GT(meter.Count("echo "), 0u);
}

// Every reply that noise reached is the right length and wrong; once the
// first reading is shown, the readout must only ever show the meter's value.
TEST_F(FieldTest, ANoisyLineNeverShowsAWrongReading) {
    WriteSettings(BaudIndex19200, 100);
    SimulatedMeter& meter = StartMeter({"--values", "654", "--line", "--noise", "10"});
    StartProgram();
    ASSERT_TRUE(WaitForReadout("65.4")) << "no reading came through the noise; shown: " << Readout();
    const std::size_t noisyBefore = meter.Count("noise ");
    std::set<std::string> shown;
    for (const Deadline deadline(60000); meter.Count("noise ") < noisyBefore + 30 && !deadline.Passed();) {
        shown.insert(Readout());
        SleepMs(50);
    }
    ASSERT_GE(meter.Count("noise "), noisyBefore + 30)
        << "replies in all: " << meter.Count("reply ") << "; shown: " << Readout();
    EXPECT_EQ(shown, std::set<std::string>{"65.4"}) << "a wrong reading was shown";
}

// The ports entry leads to an adapter that is not there yet, as a
// /dev/serial/by-id link does while the adapter is unplugged.
TEST_F(FieldTest, AnAdapterPluggedInAfterTheStartIsPolledAfterOneBox) {
    WriteSettings(BaudIndex19200, 100);
    fs::create_directories(ConfigHome() / "krx45d" / "ports");
    fs::create_symlink(root_ / "unplugged-adapter", ConfigHome() / "krx45d" / "ports" / "COM9");
    StartProgram();
    ASSERT_TRUE(session_.AnswerBox(BoxTitle, true, WaitMs)) << "no box for the port that did not open";
    ExpectNoSecondBox();

    // The meter stands in for the adapter at the user's link, as plugging it in does.
    StartMeter({"--take-over", "--values", "654"});
    EXPECT_TRUE(WaitForReadout("65.4")) << "polling did not resume; shown: " << Readout();
    EXPECT_TRUE(session_.Windows(BoxTitle).empty()) << "a second box came up";
    EXPECT_EQ(ErrorLines("COM9").size(), 1u) << AllErrors();
}

// The device is the test's pseudo-terminal, open to root alone; the program
// runs as a user outside the dialout group.
TEST_F(FieldTest, APortThatIsNotPermittedGivesOneBoxAndOneLineNamingTheCause) {
    constexpr uid_t Nobody = 65534;
    WriteSettings(BaudIndex19200, 100);
    PseudoTerminal device;
    device.MapPort(ConfigHome(), "COM9");
    ASSERT_EQ(chmod(device.SlavePath().c_str(), 0600), 0);
    fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    for (const char* folder : {"work", "home", "runtime"}) {
        fs::create_directories(root_ / folder);
        ASSERT_EQ(chown((root_ / folder).c_str(), Nobody, Nobody), 0);
    }
    ChildStart start;
    start.user = std::make_pair(Nobody, static_cast<gid_t>(Nobody));
    start.setEnvironment = {{"HOME", (root_ / "home").string()}, {"XDG_RUNTIME_DIR", (root_ / "runtime").string()}};
    StartProgram(std::move(start));

    ASSERT_TRUE(session_.AnswerBox(BoxTitle, true, WaitMs)) << "no box for the port that did not open";
    ExpectNoSecondBox();
    const std::vector<std::string> lines = ErrorLines("COM9");
    ASSERT_EQ(lines.size(), 1u) << AllErrors();
    EXPECT_NE(lines[0].find(device.SlavePath()), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("Permission denied"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("dialout"), std::string::npos) << lines[0];

    PressPower();
    EXPECT_EQ(session_.WaitForExit(program_, WaitMs), std::optional<int>(0)) << "the power symbol was out of reach";
}

// At 19200 the wait after the request stays 100 ms: a reply that has come
// whole within it is read, one that starts after 150 ms never is.
TEST_F(FieldTest, At19200AReplyAfter60MsIsReadAndOneAfter150MsIsNot) {
    // A long cycle, so that a late reply is dropped before the next request.
    WriteSettings(BaudIndex19200, 300);
    SimulatedMeter& meter = StartMeter({"--values", "654", "--line", "--late", "150"});
    StartProgram();
    ASSERT_TRUE(WaitForReadout(NoReading)) << "the window never showed its empty readout";
    for (const Deadline deadline(20000); meter.Count("reply ") < 6 && !deadline.Passed();) {
        ASSERT_EQ(Readout(), NoReading) << "a reply after 150 ms was read";
        SleepMs(50);
    }
    ASSERT_GE(meter.Count("reply "), 6u);
    EXPECT_EQ(Readout(), NoReading) << "a reply after 150 ms was read";

    ASSERT_TRUE(meter.SetMode("late 60").has_value());
    EXPECT_TRUE(WaitForReadout("65.4")) << "a reply after 60 ms was not read; shown: " << Readout();
}

// Each way a run can end, and what starts it.
struct RunEnd {
    const char* name;
    int signal;  // 0: a press on the power symbol
};

void PrintTo(const RunEnd& end, std::ostream* out) { *out << end.name; }

class RunEndTest : public FieldTest, public ::testing::WithParamInterface<RunEnd> {};

TEST_P(RunEndTest, ReleasesThePortForTheNextOpener) {
    WriteSettings(BaudIndex19200, 100);
    const SimulatedMeter& meter = StartMeter({"--values", "654"});
    StartProgram();
    ASSERT_TRUE(WaitForReadout("65.4")) << "shown: " << Readout();
    const std::string device = meter.DevicePath();
    ASSERT_TRUE(HeldExclusive(device)) << "the open port is not held for the program alone";

    if (GetParam().signal == 0)
        PressPower();
    else
        kill(program_, GetParam().signal);
    ASSERT_TRUE(session_.WaitForExit(program_, WaitMs).has_value());
    EXPECT_FALSE(HeldExclusive(device)) << "the port stayed exclusive after the end of the run";
}

INSTANTIATE_TEST_SUITE_P(Ends, RunEndTest,
                         ::testing::Values(RunEnd{"PowerPress", 0}, RunEnd{"SIGTERM", SIGTERM},
                                           RunEnd{"SIGINT", SIGINT}, RunEnd{"SIGHUP", SIGHUP}),
                         [](const ::testing::TestParamInfo<RunEnd>& info) { return info.param.name; });

}  // namespace
