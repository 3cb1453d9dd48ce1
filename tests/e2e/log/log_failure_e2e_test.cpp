// The reading log of the whole program when what it writes into fails,
// stalls or moves: nothing of it may hold the start or the readout, end the
// program or go unreported, and logging resumes by itself.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <regex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "Polling.h"
#include "SimulatedMeter.h"
#include "TextFile.h"
#include "WholeProgram.h"

namespace {

namespace fs = std::filesystem;

// What the queue of waiting lines holds, at about ten readings a second.
constexpr int QueueFillsMs = 90000;
// The writer's bound for finishing, and the time to see the window go.
constexpr int EndsWithinMs = 6000;
const std::string Header = "time,level_dB,register,port";

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A descriptor closed with the object.
class Descriptor {
public:
    explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
    ~Descriptor() { Close(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return descriptor_; }
    void Close() {
        if (descriptor_ >= 0)
            close(descriptor_);
        descriptor_ = -1;
    }

private:
    int descriptor_;
};

// Everything the FIFO holds now, without waiting.
std::string ReadWaiting(int descriptor) {
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = read(descriptor, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    return text;
}

// Writes into the FIFO through a writer of its own until not one more byte
// fits.
void FillFifo(const fs::path& fifo) {
    const Descriptor writer(open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    ASSERT_GE(writer.Get(), 0) << std::strerror(errno);
    const std::string filler(4096, 'x');
    for (const std::size_t size : {filler.size(), std::size_t{1}}) {
        while (write(writer.Get(), filler.data(), size) > 0) {
        }
        ASSERT_EQ(errno, EAGAIN);
    }
}

// The steps by which the full-disk test gives the log a small file system:
// a mount namespace of its own, its mounts kept from everyone else's, and a
// tmpfs on the folder. A chroot or a container may refuse any of them.
constexpr std::array<const char*, 3> MountSteps = {"a mount namespace of its own (unshare)",
                                                   "making its mounts private (mount --make-rprivate /)",
                                                   "a tmpfs on the log's folder (mount -t tmpfs)"};

// Takes the steps in a child that ends at once, its namespace with it; the
// refusal ("what: errno text"), or nothing when all of them passed.
std::optional<std::string> MountRefusal(const fs::path& folder) {
    int result[2];
    if (pipe2(result, O_CLOEXEC) != 0)
        throw std::system_error(errno, std::generic_category(), "pipe2");
    const pid_t child = fork();
    if (child == 0) {
        // Only system calls here: the test may have threads.
        int refused[2] = {-1, 0};
        if (unshare(CLONE_NEWNS) != 0)
            refused[0] = 0;
        else if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            refused[0] = 1;
        else if (mount("krx45d-log", folder.c_str(), "tmpfs", 0, "size=64k") != 0)
            refused[0] = 2;
        refused[1] = errno;
        _exit(write(result[1], refused, sizeof refused) == sizeof refused ? 0 : 1);
    }
    close(result[1]);
    int refused[2] = {-1, 0};
    const bool told = child > 0 && read(result[0], refused, sizeof refused) == sizeof refused;
    close(result[0]);
    int status = 0;
    if (child > 0)
        waitpid(child, &status, 0);
    if (!told || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the mount probe did not report");
    if (refused[0] < 0)
        return std::nullopt;
    return std::string(MountSteps[static_cast<std::size_t>(refused[0])]) + ": " + std::strerror(refused[1]);
}

// The program on COM9 at a cycle of 1 ms (about ten readings a second), with
// a meter answering 654 there; each test starts it with its log.
class LogFailureTest : public ::testing::Test {
protected:
    void SetUp() override {
        program_.WriteSettings("9\r\n8\r\n10\r\n1\r\n");
        meter_ = &program_.StartMeter("COM9", {"--values", "654"});
        ASSERT_TRUE(meter_->Ready());
    }

    // Starts the command (the program, or a wrapper that ends in it) and
    // waits for the window and the first reading.
    void StartProgram(std::vector<std::string> command, const fs::path& standardOutput = {}) {
        ChildStart start;
        start.command = std::move(command);
        start.standardOutput = standardOutput;
        ASSERT_TRUE(program_.StartAndWaitForWindow({}, std::move(start)))
            << "no window; standard error: " << program_.Errors();
        ASSERT_TRUE(program_.WaitForReadout("65.4"));
    }

    // The readout still follows the meter.
    void ExpectLive(int value, const std::string& shown) {
        SCOPED_TRACE(shown);
        ASSERT_TRUE(meter_->SetValue(value).has_value());
        EXPECT_TRUE(program_.WaitForReadout(shown)) << "the readout no longer follows the meter";
    }

    // Waits until this many more requests came: that many cycles passed.
    void LetCyclesPass(std::size_t cycles) {
        const std::size_t from = meter_->Count("request");
        ASSERT_TRUE(meter_->WaitFor("request", from + cycles, StateWaitMs * 2));
    }

    // The first of the program's lines that holds the text.
    std::optional<std::string> WaitForError(const std::string& text, int timeoutMs = StateWaitMs) const {
        std::optional<std::string> found;
        WaitUntil(
            [&] {
                for (const std::string& line : program_.ProgramErrors())
                    if (Contains(line, text))
                        found = line;
                return found.has_value();
            },
            timeoutMs);
        return found;
    }

    // The count a "writing again" line gives, after waiting for it.
    std::optional<int> WaitForResumeCount() const {
        const std::optional<std::string> line = WaitForError("writing again");
        std::smatch match;
        static const std::regex count(R"(writing again; (\d+) readings were not logged$)");
        if (!line || !std::regex_search(*line, match, count))
            return std::nullopt;
        return std::stoi(match[1]);
    }

    // The power symbol ends the run at once, normally.
    void EndWithPowerSymbol() {
        const std::optional<int> status = program_.EndWithPowerSymbol(EndsWithinMs);
        ASSERT_TRUE(status.has_value()) << "the program did not end within " << EndsWithinMs << " ms";
        EXPECT_EQ(*status, 0);
    }

    WholeProgram program_;
    const fs::path root_ = program_.Root();
    SimulatedMeter* meter_ = nullptr;
};

// mkfifo f; krx45d --log f: the window comes up at once, the FIFO is
// reported, and a reader that comes later gets the header and the readings.
TEST_F(LogFailureTest, AFifoWithoutAReaderHoldsNothingAndIsWrittenOnceAReaderComes) {
    const fs::path fifo = root_ / "readings.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    StartProgram({KRX45D_EXECUTABLE, "--log", fifo.string()});
    const std::optional<std::string> reported = WaitForError(fifo.string());
    ASSERT_TRUE(reported.has_value()) << program_.Errors();
    EXPECT_TRUE(Contains(*reported, "no program reads this FIFO")) << *reported;
    LetCyclesPass(5);
    ExpectLive(800, "80.0");

    const Descriptor reader(open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    ASSERT_GE(reader.Get(), 0);
    std::string text;
    ASSERT_TRUE(WaitUntil(
        [&] {
            text += ReadWaiting(reader.Get());
            return Contains(text, ",80.0,800,COM9\n");
        },
        StateWaitMs))
        << text;
    EXPECT_EQ(text.substr(0, Header.size() + 1), Header + "\n");
    const std::optional<int> lost = WaitForResumeCount();
    ASSERT_TRUE(lost.has_value()) << program_.Errors();
    EXPECT_GT(*lost, 0);
    EXPECT_EQ(program_.ProgramErrors().size(), 2u) << program_.Errors();
    EndWithPowerSymbol();
}

// krx45d --log - | sleep 1000: the readout goes on while the reader reads
// nothing, readings beyond what the writer keeps are dropped and reported
// once, a reader that catches up gets the log again with the count of the
// lost readings, and the power symbol ends the run while the reader stalls.
TEST_F(LogFailureTest, AReaderThatStopsReadingHoldsNeitherTheReadoutNorTheEnd) {
    const fs::path fifo = root_ / "stdout.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const Descriptor reader(open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    ASSERT_GE(reader.Get(), 0);
    FillFifo(fifo);
    StartProgram({KRX45D_EXECUTABLE, "--log", "-"}, fifo);
    ExpectLive(800, "80.0");
    const std::optional<std::string> dropping = WaitForError("readings are dropped", QueueFillsMs);
    ASSERT_TRUE(dropping.has_value()) << program_.Errors();
    EXPECT_TRUE(Contains(*dropping, "reading log -: ")) << *dropping;
    ExpectLive(700, "70.0");

    std::string text;
    ASSERT_TRUE(meter_->SetValue(654).has_value());
    ASSERT_TRUE(WaitUntil(
        [&] {
            text += ReadWaiting(reader.Get());
            return Contains(text, ",65.4,654,COM9\n");
        },
        StateWaitMs * 2));
    const std::optional<int> lost = WaitForResumeCount();
    ASSERT_TRUE(lost.has_value()) << program_.Errors();
    EXPECT_GT(*lost, 0);
    EXPECT_EQ(text.substr(text.find_first_not_of('x'), Header.size() + 1), Header + "\n");
    EXPECT_EQ(program_.ProgramErrors().size(), 2u) << program_.Errors();

    FillFifo(fifo);
    LetCyclesPass(5);
    ExpectLive(800, "80.0");
    EndWithPowerSymbol();
}

// krx45d --log - | head -n 3: once the reader is gone the program says so
// once and runs on; it ends normally and leaves the port free.
TEST_F(LogFailureTest, AReaderThatGoesAwayIsReportedOnceAndTheRunGoesOn) {
    const fs::path fifo = root_ / "stdout.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    Descriptor reader(open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    ASSERT_GE(reader.Get(), 0);
    StartProgram({KRX45D_EXECUTABLE, "--log", "-"}, fifo);
    std::string text;
    ASSERT_TRUE(WaitUntil(
        [&] {
            text += ReadWaiting(reader.Get());
            return std::count(text.begin(), text.end(), '\n') >= 3;
        },
        StateWaitMs));
    reader.Close();

    const std::optional<std::string> reported = WaitForError("reading log -: ");
    ASSERT_TRUE(reported.has_value()) << program_.Errors();
    EXPECT_TRUE(Contains(*reported, "Broken pipe")) << *reported;
    ExpectLive(800, "80.0");
    LetCyclesPass(10);
    EXPECT_EQ(program_.ProgramErrors().size(), 1u) << program_.Errors();
    EndWithPowerSymbol();

    ASSERT_TRUE(meter_->SetValue(654).has_value());
    StartProgram({KRX45D_EXECUTABLE});
    EndWithPowerSymbol();
}

// prlimit --fsize: the line that would pass the limit is reported, not
// fatal, and the file keeps whole lines only.
TEST_F(LogFailureTest, AFileSizeLimitIsReportedOnceAndTheFileKeepsWholeLines) {
    constexpr int Limit = 400;
    const fs::path log = root_ / "readings.csv";
    StartProgram({"prlimit", "--fsize=" + std::to_string(Limit), KRX45D_EXECUTABLE, "--log", log.string()});
    const std::optional<std::string> reported = WaitForError(log.string());
    ASSERT_TRUE(reported.has_value()) << program_.Errors();
    EXPECT_TRUE(Contains(*reported, "File too large")) << *reported;
    ExpectLive(800, "80.0");
    LetCyclesPass(10);
    EXPECT_EQ(program_.ProgramErrors().size(), 1u) << program_.Errors();
    const std::string text = FileText(log);
    EXPECT_LE(text.size(), static_cast<std::size_t>(Limit));
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.substr(0, Header.size() + 1), Header + "\n");
    EndWithPowerSymbol();
}

// A log on a small file system of its own that fills up: reported once, and
// once space is freed the log goes on with the count of the lost readings.
TEST_F(LogFailureTest, AFullDiskIsReportedOnceAndLoggingResumesWhenSpaceIsFreed) {
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a small file system for the log needs root";
    const fs::path disk = root_ / "disk";
    fs::create_directories(disk);
    if (const std::optional<std::string> refused = MountRefusal(disk))
        GTEST_SKIP() << "a small file system for the log cannot be mounted here; refused: " << *refused;
    const fs::path log = disk / "readings.csv";
    StartProgram({"unshare", "--mount", "--propagation", "private", "/bin/sh", "-c",
                  "mount -t tmpfs -o size=64k krx45d-log \"$0\" && exec \"$@\"", disk.string(), KRX45D_EXECUTABLE,
                  "--log", log.string()});
    // The program's own view of the folder, with its file system mounted.
    const fs::path seen = fs::path("/proc") / std::to_string(program_.Pid()) / "root" / disk.relative_path();
    ASSERT_TRUE(WaitUntil([&] { return Contains(FileText(seen / "readings.csv"), ",65.4,654,COM9\n"); }, StateWaitMs));

    {
        std::ofstream filler(seen / "filler", std::ios::binary);
        const std::string block(1024, 'x');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
        }
    }
    // The log's last page may still take a few seconds of lines.
    const std::optional<std::string> reported = WaitForError(log.string(), StateWaitMs * 3);
    ASSERT_TRUE(reported.has_value()) << program_.Errors();
    EXPECT_TRUE(Contains(*reported, "No space left on device")) << *reported;
    ExpectLive(800, "80.0");
    LetCyclesPass(5);
    EXPECT_FALSE(Contains(FileText(seen / "readings.csv"), ",80.0,800,COM9"));

    ASSERT_TRUE(fs::remove(seen / "filler"));
    const std::optional<int> lost = WaitForResumeCount();
    ASSERT_TRUE(lost.has_value()) << program_.Errors();
    EXPECT_GT(*lost, 0);
    EXPECT_TRUE(WaitUntil([&] { return Contains(FileText(seen / "readings.csv"), ",80.0,800,COM9\n"); }, StateWaitMs));
    EXPECT_EQ(program_.ProgramErrors().size(), 2u) << program_.Errors();
    EndWithPowerSymbol();
}

enum class Rotation { Renamed, Removed, CopiedAndTruncated };

const char* NameOf(Rotation rotation) {
    switch (rotation) {
    case Rotation::Renamed: return "Renamed";
    case Rotation::Removed: return "Removed";
    case Rotation::CopiedAndTruncated: return "CopiedAndTruncated";
    }
    return "?";
}

void PrintTo(Rotation rotation, std::ostream* os) { *os << NameOf(rotation); }

class LogRotationTest : public LogFailureTest, public ::testing::WithParamInterface<Rotation> {
protected:
    void Rotate(const fs::path& log, const fs::path& rotated) {
        switch (GetParam()) {
        case Rotation::Renamed: fs::rename(log, rotated); break;
        case Rotation::Removed: fs::remove(log); break;
        case Rotation::CopiedAndTruncated:
            fs::copy_file(log, rotated);
            fs::resize_file(log, 0);
            break;
        }
    }
};

// Log rotation renames the log (or a user removes it): the next line goes to
// a new file at the path, with the header, and nothing more to the old one.
// logrotate's copytruncate keeps the file and empties it under the program:
// the next line goes in after a header as well.
TEST_P(LogRotationTest, ALogRotatedAwayGoesOnAtItsPathWithTheHeader) {
    const fs::path log = root_ / "readings.csv";
    const fs::path rotated = root_ / "readings.csv.1";
    StartProgram({KRX45D_EXECUTABLE, "--log", log.string()});
    ASSERT_TRUE(WaitUntil([&] { return Contains(FileText(log), ",65.4,654,COM9\n"); }, StateWaitMs));
    Rotate(log, rotated);

    ASSERT_TRUE(WaitUntil([&] { return fs::exists(log); }, StateWaitMs)) << "no new log at the path";
    ASSERT_TRUE(meter_->SetValue(800).has_value());
    ASSERT_TRUE(WaitUntil([&] { return Contains(FileText(log), ",80.0,800,COM9\n"); }, StateWaitMs));
    EXPECT_EQ(FileText(log).substr(0, Header.size() + 1), Header + "\n");
    if (GetParam() != Rotation::Removed) {
        EXPECT_FALSE(Contains(FileText(rotated), ",80.0,800,COM9")) << "written into the rotated log";
    }
    EXPECT_TRUE(program_.ProgramErrors().empty()) << program_.Errors();
    EndWithPowerSymbol();
}

INSTANTIATE_TEST_SUITE_P(Rotations, LogRotationTest,
                         ::testing::Values(Rotation::Renamed, Rotation::Removed, Rotation::CopiedAndTruncated),
                         [](const auto& info) { return std::string(NameOf(info.param)); });

// krx45d --log - >&-: reported once; the lines go nowhere, least of all into
// whatever later took descriptor 1 (the display connection would break).
TEST_F(LogFailureTest, AClosedStandardOutputIsReportedAndNothingIsWrittenInItsPlace) {
    StartProgram({"/bin/sh", "-c", "exec \"$0\" \"$@\" >&-", KRX45D_EXECUTABLE, "--log", "-"});
    ExpectLive(800, "80.0");
    ExpectLive(654, "65.4");
    LetCyclesPass(10);
    const std::vector<std::string> errors = program_.ProgramErrors();
    ASSERT_EQ(errors.size(), 1u) << program_.Errors();
    EXPECT_EQ(errors[0], "krx45d: reading log -: standard output is closed; going on without it");
    EndWithPowerSymbol();
}

}  // namespace
