// The whole program under Xvfb on a serial line that misbehaves: a holder
// killed outright, a second program on the same port, a flood of bytes, a
// far end that stops reading, a rate the device will not take, and a close
// from the window manager.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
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

// The title of every message box of the program.
const char* const BoxTitle = "krx45d";

// The device as a far end that stopped reading leaves it: its output does not
// move until resumed.
class StoppedOutput {
public:
    explicit StoppedOutput(const std::string& device) : fd_(open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {}
    ~StoppedOutput() {
        if (fd_ >= 0) {
            tcflow(fd_, TCOON);
            close(fd_);
        }
    }
    StoppedOutput(const StoppedOutput&) = delete;
    StoppedOutput& operator=(const StoppedOutput&) = delete;
    bool Stop() const { return fd_ >= 0 && tcflow(fd_, TCOOFF) == 0; }
    bool Resume() const { return fd_ >= 0 && tcflow(fd_, TCOON) == 0; }

private:
    int fd_;
};

// COM9 at 19200 baud, station 10, a 100 ms cycle.
class LineTest : public ::testing::Test {
protected:
    explicit LineTest(e2e::WindowManager windowManager = e2e::WindowManager::None)
        : program_({1024, 768, windowManager}) {}

    void SetUp() override { program_.WriteSettings("9\r\n8\r\n10\r\n100\r\n"); }

    SimulatedMeter& StartMeter(const std::vector<std::string>& values) {
        SimulatedMeter& meter = program_.StartMeter("COM9", values);
        EXPECT_TRUE(meter.Ready());
        return meter;
    }

    void StartProgram(const std::vector<std::string>& arguments = {}, ChildStart start = {}) {
        ASSERT_TRUE(program_.StartAndWaitForWindow(arguments, std::move(start))) << "no window came up";
    }

    // The port's trouble is one line on standard error that says so, and no box.
    void ExpectOneLineAndNoBox(const std::string& says) {
        const std::vector<std::string> lines = LinesWith(program_.Errors(), "COM9");
        ASSERT_EQ(lines.size(), 1u) << program_.Errors();
        EXPECT_NE(lines[0].find(says), std::string::npos) << lines[0];
        EXPECT_TRUE(session_.Windows(BoxTitle).empty()) << "a box came up";
    }

    WholeProgram program_;
    e2e::X11Session& session_ = program_.Session();
    const fs::path root_ = program_.Root();
};

// Killed with no chance to close the port, the program leaves nothing behind
// that refuses the next start. Run as an ordinary user, whom a terminal's
// exclusive flag would refuse (root passes it).
TEST_F(LineTest, AfterAProgramKilledOutrightTheNextStartOpensThePortAtOnce) {
    SimulatedMeter& meter = StartMeter({"--values", "654"});
    ChildStart asUser;
    if (geteuid() == 0) {
        ASSERT_EQ(chmod(meter.DevicePath().c_str(), 0666), 0);
        asUser = StartAsNobody(root_, KRX45D_EXECUTABLE, {"work"});
    }
    StartProgram({}, asUser);
    ASSERT_TRUE(program_.WaitForReadout("65.4"));
    ASSERT_EQ(program_.EndWithSignal(SIGKILL), std::optional<int>(128 + SIGKILL));
    ASSERT_TRUE(session_.WaitForNoWindow("Form_main", StateWaitMs));

    ASSERT_TRUE(meter.SetValue(777).has_value());
    StartProgram({}, asUser);
    EXPECT_TRUE(program_.WaitForReadout("77.7")) << "the port was not polled after the restart";
    EXPECT_TRUE(session_.Windows(BoxTitle).empty()) << "a box came up";
    EXPECT_EQ(program_.Errors().find("will not open"), std::string::npos) << program_.Errors();
}

TEST_F(LineTest, ASecondProgramOnTheSamePortGetsOneBoxAndOneLine) {
    StartMeter({"--values", "654"});
    const fs::path firstErrors = root_ / "first.err";
    ChildStart first;
    first.standardError = firstErrors;
    StartProgram({}, first);
    ASSERT_TRUE(program_.WaitForReadout("65.4"));

    StartProgram();
    ASSERT_TRUE(session_.AnswerBox(BoxTitle, true, StateWaitMs)) << "no box for the port in use";
    const std::vector<std::string> lines = LinesWith(program_.Errors(), "COM9");
    ASSERT_EQ(lines.size(), 1u) << program_.Errors();
    EXPECT_NE(lines[0].find("will not open: in use by another program"), std::string::npos) << lines[0];
    EXPECT_TRUE(program_.EndWithSignal(SIGTERM).has_value());
    EXPECT_TRUE(LinesWith(FileText(firstErrors), "COM9").empty()) << FileText(firstErrors);
}

// More than 4096 bytes at once are thrown away unread; the reply before them
// must not be taken again as the answer to each new request.
TEST_F(LineTest, AFloodOfBytesGivesNoReadingInsteadOfTheLastOneAgain) {
    SimulatedMeter& meter = StartMeter({"--values", "777"});
    const fs::path log = root_ / "readings.csv";
    const auto logged = [&](const std::string& reading) { return LinesWith(FileText(log), reading).size(); };
    StartProgram({"--log", log.string()});
    ASSERT_TRUE(program_.WaitForReadout("77.7"));
    ASSERT_TRUE(WaitUntil([&] { return logged(",777,") > 0; }, StateWaitMs));

    // Each reply from now on carries 888 and 20,000 bytes after it.
    const std::optional<std::size_t> flood = meter.Command("888\nmode extra 20000", "mode");
    ASSERT_TRUE(flood.has_value());
    const std::size_t loggedBefore = logged(",777,");
    ASSERT_TRUE(meter
                    .WaitForEvents(
                        *flood + 1, 6, [](const MeterEvent& e) { return e.kind == "request"; }, StateWaitMs)
                    .has_value());
    // One cycle may have been past its read when the meter switched.
    EXPECT_LE(logged(",777,"), loggedBefore + 1) << "the last reply was taken again";
    EXPECT_EQ(logged(",888,"), 0u);
}

TEST_F(LineTest, AFarEndThatStopsReadingIsReportedOnceAndThePowerSymbolStillEndsTheRun) {
    SimulatedMeter& meter = StartMeter({"--values", "654"});
    StartProgram();
    ASSERT_TRUE(program_.WaitForReadout("65.4"));
    StoppedOutput line(meter.DevicePath());
    ASSERT_TRUE(line.Stop());
    ASSERT_TRUE(WaitUntil([&] { return !LinesWith(program_.Errors(), "write failed").empty(); }, StateWaitMs))
        << program_.Errors();

    ASSERT_TRUE(line.Resume());
    ASSERT_TRUE(meter.SetValue(777).has_value());
    EXPECT_TRUE(program_.WaitForReadout("77.7")) << "polling did not resume";
    ExpectOneLineAndNoBox("write failed: the line took");

    ASSERT_TRUE(line.Stop());
    ASSERT_EQ(session_.Windows("Form_main").size(), 1u);
    EXPECT_EQ(program_.EndWithPowerSymbol(), std::optional<int>(0));
    EXPECT_FALSE(HeldByAnother(meter.DevicePath())) << "the port was not let go";
}

// A driver that cannot run at a rate keeps its own and still says yes; the
// pseudo-terminal plays one with its rate locked, which needs CAP_SYS_ADMIN.
TEST_F(LineTest, ARateTheDeviceDoesNotTakeIsReportedOnceWithoutABox) {
    SimulatedMeter& meter = StartMeter({"--values", "654"});
    const int device = open(meter.DevicePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(device, 0);
    termios locked{};
    locked.c_cflag = CBAUD;
    const bool lockedRate = ioctl(device, TIOCSLCKTRMIOS, &locked) == 0;
    close(device);
    if (!lockedRate)
        GTEST_SKIP() << "locking a terminal's rate needs CAP_SYS_ADMIN";

    // 9600 baud, where the meter's side holds the line at 19200; the readings
    // still come, as a pseudo-terminal carries bytes at any rate.
    program_.WriteSettings("9\r\n6\r\n10\r\n100\r\n");
    StartProgram();
    ASSERT_TRUE(program_.WaitForReadout("65.4"));
    ASSERT_TRUE(meter.SetValue(777).has_value());
    ASSERT_TRUE(program_.WaitForReadout("77.7"));
    ExpectOneLineAndNoBox("line settings refused: the device runs at 19200 baud, not 9600");
}

class WindowManagerCloseTest : public LineTest {
protected:
    WindowManagerCloseTest() : LineTest(e2e::WindowManager::Openbox) {}
};

// A task bar's Close and Alt+F4 reach the program as the window manager's
// close request.
TEST_F(WindowManagerCloseTest, EndsTheRunAsThePowerSymbolDoesAndLetsGoOfThePort) {
    SimulatedMeter& meter = StartMeter({"--values", "654"});
    StartProgram();
    ASSERT_TRUE(program_.WaitForReadout("65.4"));
    ASSERT_TRUE(HeldByAnother(meter.DevicePath()));

    session_.Wmctrl({"-c", "Form_main"});
    EXPECT_EQ(program_.WaitForExit(), std::optional<int>(0));
    EXPECT_FALSE(HeldByAnother(meter.DevicePath())) << "the port was not let go";
}

}  // namespace
