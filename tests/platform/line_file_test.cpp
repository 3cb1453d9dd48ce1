// The line file and the background queue that the reading log is built on:
// nothing they do may wait for good on a reader, a disk or a job.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "Polling.h"
#include "ScratchFolder.h"
#include "platform/win32/BackgroundQueue.h"
#include "platform/win32/LineFile.h"

namespace {

namespace fs = std::filesystem;

const std::atomic<bool> Never{false};

class LineFileTest : public ::testing::Test {
protected:
    ScratchFolder scratch_{"krx45d-line-file"};
    const fs::path root_ = scratch_.Path();
};

TEST_F(LineFileTest, AFifoWithoutAReaderDoesNotOpenAndOneWithAReaderDoes) {
    const fs::path fifo = root_ / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    AnsiString reason;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(TLineFile::Open(fifo.string(), reason), nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    EXPECT_EQ(reason, "no program reads this FIFO");

    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const std::unique_ptr<TLineFile> file = TLineFile::Open(fifo.string(), reason);
    ASSERT_NE(file, nullptr) << reason;
    EXPECT_TRUE(file->Empty());
    ASSERT_TRUE(file->WriteLine("a,b", reason, Never)) << reason;
    char bytes[16] = {};
    EXPECT_EQ(read(reader, bytes, sizeof bytes), 4);
    EXPECT_EQ(std::string(bytes, 4), "a,b\n");
    close(reader);
    // As the program does at its start: the reader's going is an error, not
    // the end of the process.
    ASSERT_TRUE(KeepWriteFailuresFromEndingTheProcess(reason)) << reason;
    EXPECT_FALSE(file->WriteLine("c,d", reason, Never));
    EXPECT_EQ(reason, "Broken pipe");
}

// A pipe nobody reads holds the write only until it is told to give up.
TEST_F(LineFileTest, AWriteIntoAFullPipeGivesUpWhenTold) {
    const fs::path fifo = root_ / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    AnsiString reason;
    const std::unique_ptr<TLineFile> file = TLineFile::Open(fifo.string(), reason);
    ASSERT_NE(file, nullptr) << reason;
    const std::string line(1000, 'x');
    std::atomic<bool> giveUp{false};
    std::future<bool> written;
    // Lines go in until one waits.
    for (int lines = 0; lines < 1000; ++lines) {
        written = std::async(std::launch::async, [&] { return file->WriteLine(line, reason, giveUp); });
        if (written.wait_for(std::chrono::milliseconds(300)) == std::future_status::timeout)
            break;
        ASSERT_TRUE(written.get());
    }
    ASSERT_TRUE(written.valid()) << "the pipe never filled";
    giveUp = true;
    ASSERT_EQ(written.wait_for(std::chrono::seconds(2)), std::future_status::ready);
    EXPECT_FALSE(written.get());
    close(reader);
}

// Log rotation renames the file, or it is removed: the open file no longer
// is the one at the path. Standard output never moves.
TEST_F(LineFileTest, TellsWhenThePathNoLongerLeadsToTheOpenFile) {
    const fs::path path = root_ / "log.csv";
    AnsiString reason;
    const std::unique_ptr<TLineFile> file = TLineFile::Open(path.string(), reason);
    ASSERT_NE(file, nullptr) << reason;
    EXPECT_FALSE(file->Moved());
    fs::rename(path, root_ / "log.csv.1");
    EXPECT_TRUE(file->Moved());
    std::ofstream(path) << "new\n";
    EXPECT_TRUE(file->Moved());
    fs::remove(path);
    EXPECT_TRUE(file->Moved());
    const std::unique_ptr<TLineFile> output = TLineFile::Open("-", reason);
    ASSERT_NE(output, nullptr) << reason;
    EXPECT_FALSE(output->Moved());
}

TEST_F(LineFileTest, AFullDeviceTakesNothing) {
    AnsiString reason;
    const std::unique_ptr<TLineFile> file = TLineFile::Open("/dev/full", reason);
    ASSERT_NE(file, nullptr) << reason;
    EXPECT_FALSE(file->WriteLine("a", reason, Never));
    EXPECT_EQ(reason, "No space left on device");
}

std::string FileBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

struct TailCase {
    const char* name;
    std::string found;  // the file as it is opened
    std::string after;  // the file after one more line, "next"
};

void PrintTo(const TailCase& c, std::ostream* os) { *os << c.name; }

const std::string Lines = "h\na,1\n";

class FileTailTest : public LineFileTest, public ::testing::WithParamInterface<TailCase> {};

// A power cut can leave part of a line, or NUL bytes where lines were to go
// (ext4 does): the next line must be a line of its own, and a file of
// nothing but NUL bytes holds nothing.
TEST_P(FileTailTest, TheNextLineStandsOnItsOwn) {
    const fs::path path = root_ / "log.csv";
    std::ofstream(path, std::ios::binary) << GetParam().found;
    AnsiString reason;
    const std::unique_ptr<TLineFile> file = TLineFile::Open(path.string(), reason);
    ASSERT_NE(file, nullptr) << reason;
    EXPECT_EQ(file->Empty(), GetParam().after == "next\n");
    ASSERT_TRUE(file->WriteLine("next", reason, Never)) << reason;
    EXPECT_EQ(FileBytes(path), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    Tails, FileTailTest,
    ::testing::Values(TailCase{"Empty", "", "next\n"}, TailCase{"WholeLines", Lines, Lines + "next\n"},
                      TailCase{"PartOfALine", Lines + "b,", Lines + "b,\nnext\n"},
                      TailCase{"NulBytesAfterWholeLines", Lines + std::string(512, '\0'), Lines + "next\n"},
                      TailCase{"NulBytesAfterPartOfALine", Lines + "b" + std::string(512, '\0'), Lines + "b\nnext\n"},
                      TailCase{"NulBytesOverManyBlocks", Lines + "b" + std::string(20000, '\0'), Lines + "b\nnext\n"},
                      TailCase{"NulBytesOnly", std::string(4096, '\0'), "next\n"},
                      TailCase{"NulByteInsideALine", std::string("h\na\0b\n", 6), std::string("h\na\0b\nnext\n", 11)}),
    [](const ::testing::TestParamInfo<TailCase>& info) { return info.param.name; });

// logrotate's copytruncate empties the file while it is open: it is empty
// again, and the next line goes in at its start, with no gap before it.
TEST_F(LineFileTest, AFileEmptiedUnderItIsEmptyAgain) {
    const fs::path path = root_ / "log.csv";
    AnsiString reason;
    const std::unique_ptr<TLineFile> file = TLineFile::Open(path.string(), reason);
    ASSERT_NE(file, nullptr) << reason;
    ASSERT_TRUE(file->WriteLine("h", reason, Never)) << reason;
    ASSERT_TRUE(file->WriteLine("a,1", reason, Never)) << reason;
    EXPECT_FALSE(file->Empty());
    fs::resize_file(path, 0);
    EXPECT_TRUE(file->Empty());
    ASSERT_TRUE(file->WriteLine("b,2", reason, Never)) << reason;
    EXPECT_EQ(FileBytes(path), "b,2\n");
}

// A pipe holds nothing of its own: it is empty until a line went in.
TEST_F(LineFileTest, APipeIsEmptyUntilALineWentIn) {
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    const fs::path writeEnd = "/proc/self/fd/" + std::to_string(ends[1]);
    AnsiString reason;
    const std::unique_ptr<TLineFile> file = TLineFile::Open(writeEnd.string(), reason);
    ASSERT_NE(file, nullptr) << reason;
    EXPECT_TRUE(file->Empty());
    ASSERT_TRUE(file->WriteLine("h", reason, Never)) << reason;
    EXPECT_FALSE(file->Empty());
    close(ends[0]);
    close(ends[1]);
}

TEST(BackgroundQueueTest, RunsTheJobsInOrderOffTheCallersThread) {
    std::vector<int> done;
    std::thread::id worker;
    {
        TBackgroundQueue queue(10);
        for (int job = 0; job < 5; ++job)
            ASSERT_TRUE(queue.Post([&done, &worker, job](const std::atomic<bool>&) {
                worker = std::this_thread::get_id();
                done.push_back(job);
            }));
        queue.Finish(5000);
    }
    EXPECT_EQ(done, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_NE(worker, std::this_thread::get_id());
}

// A job that would wait for good (a pipe nobody reads) fills the queue: more
// jobs are refused at once, and finishing tells the stuck job to give up
// within the bound.
TEST(BackgroundQueueTest, AStuckJobFillsTheQueueButNeitherPostNorFinishWaits) {
    std::atomic<bool> started{false};
    std::atomic<bool> gaveUp{false};
    TBackgroundQueue queue(3);
    ASSERT_TRUE(queue.Post([&](const std::atomic<bool>& giveUp) {
        started = true;
        while (!giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        gaveUp = true;
    }));
    ASSERT_TRUE(WaitUntil([&] { return started.load(); }, 5000));
    std::atomic<int> ranAfter{0};
    for (int job = 0; job < 3; ++job)
        EXPECT_TRUE(queue.Post([&](const std::atomic<bool>&) { ++ranAfter; }));
    const auto posting = std::chrono::steady_clock::now();
    EXPECT_FALSE(queue.Post([&](const std::atomic<bool>&) { ++ranAfter; }));
    EXPECT_LT(std::chrono::steady_clock::now() - posting, std::chrono::milliseconds(100));

    const auto finishing = std::chrono::steady_clock::now();
    queue.Finish(300);
    const auto took = std::chrono::steady_clock::now() - finishing;
    EXPECT_GE(took, std::chrono::milliseconds(300));
    EXPECT_LT(took, std::chrono::seconds(3));
    EXPECT_TRUE(gaveUp);
    EXPECT_EQ(ranAfter, 0) << "jobs still waiting when the time was up are dropped";
    EXPECT_FALSE(queue.Post([](const std::atomic<bool>&) {})) << "a finished queue takes no job";
}

}  // namespace
