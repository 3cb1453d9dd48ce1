// The reading log in ~/.local/state/krx45d/ rotated by the shipped logrotate
// configuration while the program writes it: the rotated file keeps what was
// written, the program goes on in a new file with its header, and no reading
// falls between the two.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <filesystem>

#include "ChildProcess.h"
#include "Polling.h"
#include "SimulatedMeter.h"
#include "TextFile.h"
#include "WholeProgram.h"
#include "report/TimeText.h"

namespace fs = std::filesystem;

namespace {

// The limit of each wait, in milliseconds; a wait ends as soon as its condition holds.
constexpr int WaitMs = 20000;

// A log without any lines gives no readings, so the file can be polled before its header is
// written. Otherwise the first line has to be the header, which checks the rotated file and the
// new one alike.
std::vector<std::string> Readings(const fs::path& log) {
    const std::vector<std::string> lines = Lines(FileText(log));
    if (lines.empty())
        return {};
    EXPECT_EQ(lines.front(), "time,level_dB,register,port") << log;
    return {lines.begin() + 1, lines.end()};
}

std::int64_t TimeOf(const std::string& line) { return report::ParseTime(line.substr(0, line.find(','))).value().utcMs; }

// Counts only the events that carry a reading, since those alone should have a line in the log.
std::size_t Replies(const SimulatedMeter& meter) {
    std::size_t replies = 0;
    for (const MeterEvent& event : meter.Events())
        replies += event.Reading().has_value() ? 1 : 0;
    return replies;
}

TEST(LogRotationTest, RotatedLogLosesNoReading) {
    WholeProgram program;
    const fs::path home = program.Root() / "home";
    const fs::path state = home / ".local/state/krx45d";
    fs::create_directories(state);
    const fs::path log = state / "hall.csv";
    SimulatedMeter& meter = program.StartMeter("COM9", {});
    ASSERT_TRUE(meter.Ready());
    ChildStart start;
    start.setEnvironment = {{"DISPLAY", ":97"}};
    program.Start({"--no-window", "--log", log.string()}, std::move(start));
    // Rotation waits for ten readings, so that it happens while the program is writing and the old
    // file has something to keep.
    ASSERT_TRUE(WaitUntil([&] { return Readings(log).size() >= 10; }, WaitMs)) << program.Errors();

    ChildStart rotate;
    // The -f rotates even when no rotation is due, and the state file of its own keeps the run
    // apart from the system's record of rotations.
    rotate.command = {LOGROTATE, "-f", "--state", (state / "logrotate.state").string(), KRX45D_LOGROTATE_CONF};
    rotate.setEnvironment = {{"HOME", home.string()}};
    rotate.standardOutput = program.Root() / "logrotate.out";
    rotate.standardError = rotate.standardOutput;
    const pid_t child = StartChild(rotate);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << FileText(rotate.standardOutput);

    // Ten readings under the old name again show that the program goes on writing there after the
    // rotation.
    ASSERT_TRUE(WaitUntil([&] { return Readings(log).size() >= 10; }, WaitMs)) << program.Errors();
    // Once the meter is silent, every reading it gave is in one of the two.
    ASSERT_TRUE(meter.SetMode("silent").has_value());
    // Counts both files afresh at each call, as the last readings may still be on their way. The
    // sum has to equal the replies, so a doubled line fails as a lost one does: 25 and 12 logged
    // need 37 replies.
    const auto logged = [&] { return Readings(state / "hall.csv.1").size() + Readings(log).size(); };
    EXPECT_TRUE(WaitUntil([&] { return logged() == Replies(meter); }, WaitMs))
        << logged() << " logged of " << Replies(meter);
    ASSERT_EQ(program.EndWithSignal(SIGTERM, WaitMs), std::optional<int>(0));
    std::vector<std::string> readings = Readings(state / "hall.csv.1");
    // The ten readings awaited before the rotation have to be in the rotated file.
    ASSERT_GE(readings.size(), 10u);
    const std::vector<std::string> after = Readings(log);
    readings.insert(readings.end(), after.begin(), after.end());
    // With the new file's readings put after the old one's, time must not run backwards, also
    // across the seam. Two readings may share a millisecond, so equal times pass.
    for (std::size_t i = 1; i < readings.size(); ++i)
        EXPECT_LE(TimeOf(readings[i - 1]), TimeOf(readings[i])) << readings[i - 1] << " then " << readings[i];
    EXPECT_TRUE(program.ProgramErrors().empty()) << program.Errors();
}

}  // namespace
