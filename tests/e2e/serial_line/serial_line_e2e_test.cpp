// The whole program under Xvfb against the simulated meter behind a line
// that takes its time (--line): the rate the program set, adapter latency,
// echo and noise, as a real serial adapter brings them.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ChildProcess.h"
#include "Polling.h"
#include "PseudoTerminal.h"
#include "SimulatedMeter.h"
#include "TextFile.h"
#include "Unprivileged.h"
#include "WholeProgram.h"
#include "X11Session.h"

namespace {

namespace fs = std::filesystem;

constexpr int BaudIndex1200 = 3;
constexpr int BaudIndex19200 = 8;
constexpr int BaudIndex115200 = 12;
// The title of every message box of the program.
const char* const BoxTitle = "krx45d";
const std::string NoReading = "   ";

class SerialLineTest : public ::testing::Test {
protected:
    void WriteSettings(int baudIndex, int cycleMs) const {
        program_.WriteSettings("9\r\n" + std::to_string(baudIndex) + "\r\n10\r\n" + std::to_string(cycleMs) + "\r\n");
    }

    SimulatedMeter& StartMeter(const std::vector<std::string>& arguments) {
        SimulatedMeter& meter = program_.StartMeter("COM9", arguments);
        EXPECT_TRUE(meter.Ready());
        return meter;
    }

    void StartProgram(ChildStart start = {}) { ASSERT_TRUE(program_.StartAndWaitForWindow({}, std::move(start))); }

    std::string Readout() { return program_.Readout(); }
    bool WaitForReadout(const std::string& expected) { return program_.WaitForReadout(expected); }

    // Lines on the program's standard error that hold the text.
    std::vector<std::string> ErrorLines(const std::string& text) const { return LinesWith(program_.Errors(), text); }

    // Many cycles' time for a second box to show, which must not come.
    void ExpectNoSecondBox() {
        EXPECT_FALSE(session_.FindWindow(BoxTitle, 2000).has_value()) << "a second box came up";
    }

    WholeProgram program_;
    e2e::X11Session& session_ = program_.Session();
    const fs::path root_ = program_.Root();
};

// A line as a bench brings it: its rate, and what the meter's side adds
// (adapter latency, the echo of a two-wire adapter).
struct Line {
    const char* name;
    int baudIndex;
    std::vector<std::string> meterFlags;
    bool echoes;
};

void PrintTo(const Line& line, std::ostream* out) { *out << line.name; }

class LineTest : public SerialLineTest, public ::testing::WithParamInterface<Line> {};

// At 1200 baud the request and the reply need more than 100 ms on the wire;
// at 115200 a USB adapter's latency is most of the time a reply takes; a
// two-wire adapter hands the program its own request back before the reply.
TEST_P(LineTest, ReadsAMeterAnsweringAsFastAsItsLineAllows) {
    WriteSettings(GetParam().baudIndex, 100);
    std::vector<std::string> arguments{"--values", "654", "--line"};
    arguments.insert(arguments.end(), GetParam().meterFlags.begin(), GetParam().meterFlags.end());
    SimulatedMeter& meter = StartMeter(arguments);
    StartProgram();
    EXPECT_TRUE(WaitForReadout("65.4")) << "shown: " << Readout();
    ASSERT_TRUE(meter.SetValue(777).has_value());
    EXPECT_TRUE(WaitForReadout("77.7")) << "shown: " << Readout();
    EXPECT_EQ(meter.Count("echo ") > 0, GetParam().echoes);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LineTest,
    ::testing::Values(Line{"At1200", BaudIndex1200, {"--latency", "0"}, false},
                      Line{"At115200WithUsbLatency", BaudIndex115200, {"--latency", "16"}, false},
                      Line{"TwoWireAdapterEchoingAt19200", BaudIndex19200, {"--latency", "16", "--echo"}, true}),
    [](const ::testing::TestParamInfo<Line>& info) { return info.param.name; });

// Every reply that noise reached is the right length and wrong; once the
// first reading is shown, the readout must only ever show the meter's value.
TEST_F(SerialLineTest, ANoisyLineNeverShowsAWrongReading) {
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
TEST_F(SerialLineTest, AnAdapterPluggedInAfterTheStartIsPolledAfterOneBox) {
    WriteSettings(BaudIndex19200, 100);
    fs::create_directories(program_.ConfigHome() / "krx45d" / "ports");
    fs::create_symlink(root_ / "unplugged-adapter", program_.ConfigHome() / "krx45d" / "ports" / "COM9");
    StartProgram();
    ASSERT_TRUE(session_.AnswerBox(BoxTitle, true, StateWaitMs)) << "no box for the port that did not open";
    ExpectNoSecondBox();

    // The meter stands in for the adapter at the user's link, as plugging it in does.
    StartMeter({"--take-over", "--values", "654"});
    EXPECT_TRUE(WaitForReadout("65.4")) << "polling did not resume; shown: " << Readout();
    EXPECT_TRUE(session_.Windows(BoxTitle).empty()) << "a second box came up";
    EXPECT_EQ(ErrorLines("COM9").size(), 1u) << program_.Errors();
}

// The device is the test's pseudo-terminal, open to root alone; the program
// runs as a user outside the dialout group.
TEST_F(SerialLineTest, APortThatIsNotPermittedGivesOneBoxAndOneLineNamingTheCause) {
    WriteSettings(BaudIndex19200, 100);
    PseudoTerminal device;
    device.MapPort(program_.ConfigHome(), "COM9");
    ASSERT_EQ(chmod(device.SlavePath().c_str(), 0600), 0);
    ChildStart start = StartAsNobody(root_, KRX45D_EXECUTABLE, {"work"});
    StartProgram(std::move(start));

    ASSERT_TRUE(session_.AnswerBox(BoxTitle, true, StateWaitMs)) << "no box for the port that did not open";
    ExpectNoSecondBox();
    const std::vector<std::string> lines = ErrorLines("COM9");
    ASSERT_EQ(lines.size(), 1u) << program_.Errors();
    EXPECT_NE(lines[0].find(device.SlavePath()), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("Permission denied"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("dialout"), std::string::npos) << lines[0];

    program_.PressPower();
    EXPECT_EQ(program_.WaitForExit(), std::optional<int>(0)) << "the power symbol was out of reach";
}

// At 19200 the wait after the request stays 100 ms: a reply that has come
// whole within it is read, one that starts after 150 ms never is.
TEST_F(SerialLineTest, At19200AReplyAfter60MsIsReadAndOneAfter150MsIsNot) {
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

class RunEndTest : public SerialLineTest, public ::testing::WithParamInterface<RunEnd> {};

TEST_P(RunEndTest, ReleasesThePortForTheNextOpener) {
    WriteSettings(BaudIndex19200, 100);
    const SimulatedMeter& meter = StartMeter({"--values", "654"});
    StartProgram();
    ASSERT_TRUE(WaitForReadout("65.4")) << "shown: " << Readout();
    const std::string device = meter.DevicePath();
    ASSERT_TRUE(HeldByAnother(device)) << "the open port is not held for the program alone";

    if (GetParam().signal == 0)
        program_.PressPower();
    else
        kill(program_.Pid(), GetParam().signal);
    ASSERT_TRUE(program_.WaitForExit().has_value());
    EXPECT_FALSE(HeldByAnother(device)) << "the port stayed exclusive after the end of the run";
}

INSTANTIATE_TEST_SUITE_P(Ends, RunEndTest,
                         ::testing::Values(RunEnd{"PowerPress", 0}, RunEnd{"SIGTERM", SIGTERM},
                                           RunEnd{"SIGINT", SIGINT}, RunEnd{"SIGHUP", SIGHUP}),
                         [](const ::testing::TestParamInfo<RunEnd>& info) { return info.param.name; });

}  // namespace
