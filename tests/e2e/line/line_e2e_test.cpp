// The whole program under Xvfb on a serial line that misbehaves: a holder
// killed outright, a second program on the same port, a flood of bytes, a
// far end that stops reading, a rate the device will not take, and a close
// from the window manager.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ChildProcess.h"
#include "Polling.h"
#include "Readout.h"
#include "ScratchFolder.h"
#include "SimulatedMeter.h"
#include "TextFile.h"
#include "Unprivileged.h"
#include "X11Session.h"

namespace {

namespace fs = std::filesystem;

constexpr int WaitMs = 10000;
// The title of every message box of the program.
const char* const BoxTitle = "krx45d";
const QPoint PowerSymbol(864 + 16, 8 + 16);

// Lines of the file that hold the text.
std::vector<std::string> LinesWith(const fs::path& path, const std::string& text) {
    std::vector<std::string> lines;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);)
        if (line.find(text) != std::string::npos)
            lines.push_back(line);
    return lines;
}

// Whether another opener of the device would be refused: its lock is taken.
bool Locked(const std::string& device) {
    const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    const bool locked = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);
    return locked;
}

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

class LineTest : public ::testing::Test {
protected:
    explicit LineTest(e2e::WindowManager windowManager = e2e::WindowManager::None)
        : session_(1024, 768, windowManager) {}

    void SetUp() override {
        fs::create_directories(Work());
        // COM9 at 19200 baud, station 10, a 100 ms cycle.
        std::ofstream(Work() / "Init.ini", std::ios::binary) << "9\r\n8\r\n10\r\n100\r\n";
    }

    fs::path Work() const { return root_ / "work"; }
    fs::path ConfigHome() const { return root_ / "config"; }

    SimulatedMeter& StartMeter(const std::vector<std::string>& values) {
        std::vector<std::string> arguments{"--port", "COM9"};
        arguments.insert(arguments.end(), values.begin(), values.end());
        meter_ = std::make_unique<SimulatedMeter>(ConfigHome(), root_ / "meter.log", arguments);
        EXPECT_TRUE(meter_->Ready());
        return *meter_;
    }

    // The program in the work folder with these arguments, its standard error
    // in errors; returns its pid once its window is up.
    pid_t StartProgram(const fs::path& errors, std::vector<std::string> arguments = {}, ChildStart start = {}) {
        if (start.command.empty())
            start.command = {KRX45D_EXECUTABLE};
        start.command.insert(start.command.end(), arguments.begin(), arguments.end());
        start.workingDirectory = Work();
        start.setEnvironment["XDG_CONFIG_HOME"] = ConfigHome().string();
        start.standardError = errors;
        const std::size_t windowsBefore = session_.Windows("Form_main").size();
        const pid_t pid = session_.Start(std::move(start));
        EXPECT_TRUE(WaitUntil([&] { return session_.Windows("Form_main").size() > windowsBefore; }, 15000))
            << "no window came up";
        return pid;
    }

    bool WaitForReadout(const std::string& expected) {
        return WaitUntil(
            [&] {
                const std::vector<e2e::WindowInfo> windows = session_.Windows("Form_main");
                return windows.size() == 1 && e2e::ReadReadout(session_.Screenshot(windows[0])) == expected;
            },
            WaitMs);
    }

    void PressPower() {
        const std::vector<e2e::WindowInfo> windows = session_.Windows("Form_main");
        ASSERT_EQ(windows.size(), 1u);
        session_.Click(windows[0].x + PowerSymbol.x(), windows[0].y + PowerSymbol.y(), e2e::MouseButton::Left);
    }

    // Declared first, so that the folder goes only after everything that ran in it.
    ScratchFolder scratch_{"krx45d-e2e-line"};
    e2e::X11Session session_;
    const fs::path root_ = scratch_.Path();
    std::unique_ptr<SimulatedMeter> meter_;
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
    const pid_t first = StartProgram(root_ / "first.err", {}, asUser);
    ASSERT_TRUE(WaitForReadout("65.4"));
    kill(first, SIGKILL);
    ASSERT_EQ(session_.WaitForExit(first, WaitMs), std::optional<int>(128 + SIGKILL));
    ASSERT_TRUE(WaitUntil([&] { return session_.Windows("Form_main").empty(); }, WaitMs));

    ASSERT_TRUE(meter.SetValue(777).has_value());
    StartProgram(root_ / "second.err", {}, asUser);
    EXPECT_TRUE(WaitForReadout("77.7")) << "the port was not polled after the restart";
    EXPECT_TRUE(session_.Windows(BoxTitle).empty()) << "a box came up";
    EXPECT_EQ(FileText(root_ / "second.err").find("will not open"), std::string::npos)
        << FileText(root_ / "second.err");
}

TEST_F(LineTest, ASecondProgramOnTheSamePortGetsOneBoxAndOneLine) {
    StartMeter({"--values", "654"});
    StartProgram(root_ / "first.err");
    ASSERT_TRUE(WaitForReadout("65.4"));

    const pid_t second = StartProgram(root_ / "second.err");
    ASSERT_TRUE(session_.AnswerBox(BoxTitle, true, WaitMs)) << "no box for the port in use";
    const std::vector<std::string> lines = LinesWith(root_ / "second.err", "COM9");
    ASSERT_EQ(lines.size(), 1u) << FileText(root_ / "second.err");
    EXPECT_NE(lines[0].find("will not open: in use by another program"), std::string::npos) << lines[0];
    kill(second, SIGTERM);
    EXPECT_TRUE(session_.WaitForExit(second, WaitMs).has_value());
    EXPECT_TRUE(LinesWith(root_ / "first.err", "COM9").empty()) << FileText(root_ / "first.err");
}

// More than 4096 bytes at once are thrown away unread; the reply before them
// must not be taken again as the answer to each new request.
TEST_F(LineTest, AFloodOfBytesGivesNoReadingInsteadOfTheLastOneAgain) {
    SimulatedMeter& meter = StartMeter({"--values", "777"});
    const fs::path log = root_ / "readings.csv";
    StartProgram(root_ / "program.err", {"--log", log.string()});
    ASSERT_TRUE(WaitForReadout("77.7"));
    ASSERT_TRUE(WaitUntil([&] { return !LinesWith(log, ",777,").empty(); }, WaitMs));

    // Each reply from now on carries 888 and 20,000 bytes after it.
    const std::optional<std::size_t> flood = meter.Command("888\nmode extra 20000", "mode");
    ASSERT_TRUE(flood.has_value());
    const std::size_t loggedBefore = LinesWith(log, ",777,").size();
    ASSERT_TRUE(meter
                    .WaitForEvents(
                        *flood + 1, 6, [](const MeterEvent& e) { return e.kind == "request"; }, WaitMs)
                    .has_value());
    // One cycle may have been past its read when the meter switched.
    EXPECT_LE(LinesWith(log, ",777,").size(), loggedBefore + 1) << "the last reply was taken again";
    EXPECT_TRUE(LinesWith(log, ",888,").empty());
}

TEST_F(LineTest, AFarEndThatStopsReadingIsReportedOnceAndThePowerSymbolStillEndsTheRun) {
    SimulatedMeter& meter = StartMeter({"--values", "654"});
    const fs::path errors = root_ / "program.err";
    const pid_t program = StartProgram(errors);
    ASSERT_TRUE(WaitForReadout("65.4"));
    StoppedOutput line(meter.DevicePath());
    ASSERT_TRUE(line.Stop());
    ASSERT_TRUE(WaitUntil([&] { return !LinesWith(errors, "write failed").empty(); }, WaitMs)) << FileText(errors);

    ASSERT_TRUE(line.Resume());
    ASSERT_TRUE(meter.SetValue(777).has_value());
    EXPECT_TRUE(WaitForReadout("77.7")) << "polling did not resume";
    const std::vector<std::string> lines = LinesWith(errors, "COM9");
    ASSERT_EQ(lines.size(), 1u) << FileText(errors);
    EXPECT_NE(lines[0].find("write failed: the line took"), std::string::npos) << lines[0];
    EXPECT_TRUE(session_.Windows(BoxTitle).empty()) << "a box came up";

    ASSERT_TRUE(line.Stop());
    PressPower();
    EXPECT_EQ(session_.WaitForExit(program, WaitMs), std::optional<int>(0));
    EXPECT_FALSE(Locked(meter.DevicePath())) << "the port was not let go";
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
    std::ofstream(Work() / "Init.ini", std::ios::binary) << "9\r\n6\r\n10\r\n100\r\n";
    const fs::path errors = root_ / "program.err";
    StartProgram(errors);
    ASSERT_TRUE(WaitForReadout("65.4"));
    ASSERT_TRUE(meter.SetValue(777).has_value());
    ASSERT_TRUE(WaitForReadout("77.7"));
    const std::vector<std::string> lines = LinesWith(errors, "COM9");
    ASSERT_EQ(lines.size(), 1u) << FileText(errors);
    EXPECT_NE(lines[0].find("line settings refused: the device runs at 19200 baud, not 9600"), std::string::npos)
        << lines[0];
    EXPECT_TRUE(session_.Windows(BoxTitle).empty()) << "a box came up";
}

class WindowManagerCloseTest : public LineTest {
protected:
    WindowManagerCloseTest() : LineTest(e2e::WindowManager::Openbox) {}
};

// A task bar's Close and Alt+F4 reach the program as the window manager's
// close request.
TEST_F(WindowManagerCloseTest, EndsTheRunAsThePowerSymbolDoesAndLetsGoOfThePort) {
    SimulatedMeter& meter = StartMeter({"--values", "654"});
    const pid_t program = StartProgram(root_ / "program.err");
    ASSERT_TRUE(WaitForReadout("65.4"));
    ASSERT_TRUE(Locked(meter.DevicePath()));

    session_.Wmctrl({"-c", "Form_main"});
    EXPECT_EQ(session_.WaitForExit(program, WaitMs), std::optional<int>(0));
    EXPECT_FALSE(Locked(meter.DevicePath())) << "the port was not let go";
}

}  // namespace
