// The reading log: local time, level, register value and port of each
// accepted reading, one CSV line each, written off the UI thread.
#include "publish/ReadingLog.h"

#include <atomic>

#include "platform/vcl/SysUtils.h"
#include "platform/win32/BackgroundQueue.h"
#include "platform/win32/LineFile.h"
#include "records/ReadingRecord.h"

namespace {

// About half a minute of readings at the shortest cycle: a disk that stalls
// for a moment loses nothing.
constexpr std::size_t WaitingLinesAtMost = 256;

AnsiString LogPath;
std::unique_ptr<TBackgroundQueue> Writer;
// Readings the UI thread dropped because the writer was behind; the writer
// counts them as lost when it next writes or fails.
std::atomic<unsigned long> Dropped{0};
// Set while dropping has been reported and the writer has not caught up.
std::atomic<bool> DroppingReported{false};

void Report(const AnsiString& text) { WriteStandardError("krx45d: reading log " + LogPath + ": " + text + "\n"); }

// The writer's own state, touched only by its jobs, one at a time.
struct TWriterState {
    std::unique_ptr<TLineFile> file;
    bool failing = false;
    unsigned long lost = 0;
};
TWriterState State;

void Fail(const AnsiString& reason, const std::atomic<bool>& giveUp) {
    State.lost += Dropped.exchange(0);
    // A write cut short because the program ends is no fault of the log.
    if (!State.failing && !giveUp)
        Report(reason + "; readings are not logged until writing works again");
    State.failing = true;
    // A file, FIFO or pipe that failed is opened anew at its path for the
    // next line: a FIFO may have a new reader, a removed file comes back.
    // Standard output cannot be opened again.
    if (LogPath != "-")
        State.file.reset();
}

void Recovered() {
    State.lost += Dropped.exchange(0);
    if (State.failing || State.lost > 0)
        Report("writing again; " + IntToStr(static_cast<int>(State.lost)) + " readings were not logged");
    State.failing = false;
    State.lost = 0;
    DroppingReported = false;
}

bool WriteOrFail(const AnsiString& line, const std::atomic<bool>& giveUp) {
    AnsiString reason;
    if (State.file->WriteLine(line, reason, giveUp))
        return true;
    Fail(reason, giveUp);
    return false;
}

// A file that holds nothing gets the header first: a new one, and one that
// log rotation's copytruncate emptied under the program.
bool WriteHeaderIfEmpty(const std::atomic<bool>& giveUp) {
    return !State.file->Empty() || WriteOrFail(AnsiString(records::LogHeader), giveUp);
}

// The file at the log's path, reopened when it was removed or renamed, with
// the header whenever it holds nothing.
bool ReadyToWrite(const std::atomic<bool>& giveUp) {
    if (State.file && State.file->Moved())
        State.file.reset();
    if (!State.file) {
        AnsiString reason;
        State.file = TLineFile::Open(LogPath, reason);
        if (!State.file) {
            Fail(reason, giveUp);
            return false;
        }
    }
    return WriteHeaderIfEmpty(giveUp);
}

// The header goes in at once, without waiting for the first reading.
void StartLog(const std::atomic<bool>& giveUp) { ReadyToWrite(giveUp); }

void WriteReadingLine(const AnsiString& line, const std::atomic<bool>& giveUp) {
    if (ReadyToWrite(giveUp) && WriteOrFail(line, giveUp))
        Recovered();
    else
        ++State.lost;
}

}  // namespace

void OpenReadingLog(const AnsiString& path) {
    LogPath = path;
    AnsiString reason;
    State.file = TLineFile::Open(path, reason);
    if (!State.file && path == "-") {
        Report(reason + "; going on without it");
        return;
    }
    Writer = std::make_unique<TBackgroundQueue>(WaitingLinesAtMost);
    Writer->Post(StartLog);
}

bool ReadingLogOpen() { return Writer != nullptr; }

void LogReading(const AnsiString& time, int reading, const AnsiString& port) {
    if (!Writer)
        return;
    const AnsiString line = records::LogLine(time, reading, port);
    if (Writer->Post([line](const std::atomic<bool>& giveUp) { WriteReadingLine(line, giveUp); }))
        return;
    ++Dropped;
    if (!DroppingReported.exchange(true))
        Report("the writing is " + IntToStr(static_cast<int>(WaitingLinesAtMost)) +
               " readings behind; readings are dropped until it catches up");
}

void CloseReadingLog() {
    if (Writer)
        Writer->Finish(TBackgroundQueue::DefaultFinishMilliseconds);
    Writer.reset();
    State.file.reset();
}
