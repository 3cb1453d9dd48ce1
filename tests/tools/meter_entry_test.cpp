/*
 * Runs the simulated meter as a child process and checks what it does with the COM9 entry: create
 * it, refuse to touch it, or replace it and restore it. A test sets up the entry, starts the
 * meter, waits for its ready line where it should serve, then stops it and looks at the entry
 * again. The checks after a stop come after WaitForExit, because the meter does its clean-up while
 * ending. The log tells when the meter is ready; the separate output file holds its messages.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ChildProcess.h"
#include "ScratchFolder.h"

namespace fs = std::filesystem;

namespace {

// The simulated meter on COM9 of a scratch ports folder.
class MeterEntryTest : public ::testing::Test {
protected:
    std::unique_ptr<ChildProcess> StartMeter(const std::vector<std::string>& options = {}) {
        std::vector<std::string> command = {KRX45D_METER, "--port", "COM9", "--log", log_.string()};
        command.insert(command.end(), options.begin(), options.end());
        return std::make_unique<ChildProcess>(command, configHome_, root_ / "output");
    }

    // The pseudo-terminal the meter serves, from its "ready COM9 <slave>" line.
    std::optional<fs::path> ServedTerminal() const {
        const std::optional<std::string> ready = WaitForLine(log_, "ready COM9 ");
        if (!ready)
            return std::nullopt;
        // The prefix is 11 characters long, so "ready COM9 /dev/pts/4" yields "/dev/pts/4".
        return fs::path(ready->substr(std::string("ready COM9 ").size()));
    }

    void LinkEntry(const fs::path& target) const {
        fs::create_directories(entry_.parent_path());
        fs::create_symlink(target, entry_);
    }

    ScratchFolder scratch_{"krx45d-meter-entry"};
    const fs::path root_ = scratch_.Path();
    const fs::path configHome_ = root_ / "config";
    const fs::path entry_ = configHome_ / "krx45d" / "ports" / "COM9";
    const fs::path log_ = root_ / "meter.log";
    // No such device has to exist: the tests compare only the text stored in the link, which may
    // dangle.
    const fs::path usersAdapter_ = "/dev/serial/by-id/usb-krx45d-test-adapter";
};

TEST_F(MeterEntryTest, LinksItsTerminalWhereThereIsNoEntryAndRemovesItOnExit) {
    const auto meter = StartMeter();
    const std::optional<fs::path> served = ServedTerminal();
    ASSERT_TRUE(served.has_value()) << meter->Output();
    EXPECT_EQ(fs::read_symlink(entry_), *served);

    meter->Terminate();
    EXPECT_EQ(meter->WaitForExit(), 0) << meter->Output();
    // symlink_status looks at the link itself. A plain exists(entry_) would follow it and report
    // false for a leftover link whose terminal is gone, so the test would pass wrongly.
    EXPECT_FALSE(fs::exists(fs::symlink_status(entry_)));
}

TEST_F(MeterEntryTest, LeavesTheUsersLinkAloneAndEndsWithAMessage) {
    LinkEntry(usersAdapter_);

    const auto meter = StartMeter();
    const std::optional<int> exitCode = meter->WaitForExit();
    const std::string output = meter->Output();

    EXPECT_EQ(exitCode, 1) << output;
    EXPECT_NE(output.find(entry_.string() + " is there, a link to " + usersAdapter_.string()), std::string::npos)
        << output;
    EXPECT_NE(output.find("--take-over"), std::string::npos) << output;
    ASSERT_TRUE(fs::is_symlink(entry_));
    EXPECT_EQ(fs::read_symlink(entry_), usersAdapter_);
}

TEST_F(MeterEntryTest, LeavesAnEntryThatIsNoLinkAloneEvenWhenToldToTakeOver) {
    fs::create_directories(entry_.parent_path());
    // A regular file stands where the link would be; its content is read back at the end to show
    // that it was not replaced.
    std::ofstream(entry_) << "the user's";

    const auto meter = StartMeter({"--take-over"});
    const std::optional<int> exitCode = meter->WaitForExit();
    const std::string output = meter->Output();

    EXPECT_EQ(exitCode, 1) << output;
    EXPECT_NE(output.find(entry_.string() + " is there and is no link"), std::string::npos) << output;
    std::ifstream in(entry_);
    std::string content;
    std::getline(in, content);
    EXPECT_EQ(content, "the user's");
}

TEST_F(MeterEntryTest, TakesOverTheUsersLinkOnlyWhenToldAndPutsItBackOnExit) {
    LinkEntry(usersAdapter_);

    const auto meter = StartMeter({"--take-over"});
    const std::optional<fs::path> served = ServedTerminal();
    // The ready line has to be seen before the link is read, as until then the entry may still be
    // the user's.
    ASSERT_TRUE(served.has_value()) << meter->Output();
    EXPECT_EQ(fs::read_symlink(entry_), *served);

    meter->Terminate();
    EXPECT_EQ(meter->WaitForExit(), 0) << meter->Output();
    ASSERT_TRUE(fs::is_symlink(entry_));
    EXPECT_EQ(fs::read_symlink(entry_), usersAdapter_);
}

// A stop signal ends the meter at once in each state of its terminal: never
// opened, held by a program, and let go again, where the meter's terminal
// reports a hang-up at every wait.
TEST_F(MeterEntryTest, EndsOnAStopSignalWhateverTheStateOfItsTerminal) {
    enum class Holder { Never, Holding, LetGo };
    for (const Holder holder : {Holder::Never, Holder::Holding, Holder::LetGo}) {
        SCOPED_TRACE(static_cast<int>(holder));
        // Without this, ServedTerminal could return the ready line of the previous pass, naming a
        // terminal that is no longer served.
        fs::remove(log_);
        const auto meter = StartMeter();
        const std::optional<fs::path> served = ServedTerminal();
        ASSERT_TRUE(served.has_value()) << meter->Output();
        int terminal = -1;
        if (holder != Holder::Never) {
            // O_NOCTTY keeps the terminal from becoming the test's controlling terminal, and
            // O_CLOEXEC keeps the descriptor out of programs executed later.
            terminal = ::open(served->c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
            ASSERT_GE(terminal, 0) << std::strerror(errno);
        }
        // exchange sets terminal to -1 while handing over the old descriptor, so the close at the
        // end of the pass is skipped and nothing is closed twice.
        if (holder == Holder::LetGo)
            ::close(std::exchange(terminal, -1));

        meter->Terminate();
        // Three seconds instead of the default ten, so a meter that is slow to stop fails here: a
        // time-out gives nullopt, which does not equal 0.
        EXPECT_EQ(meter->WaitForExit(std::chrono::seconds(3)), 0) << meter->Output();
        // Reached with an open descriptor only for Holding, which must keep the terminal open
        // until the meter has ended.
        if (terminal >= 0)
            ::close(terminal);
    }
}

}  // namespace
