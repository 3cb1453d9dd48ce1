// The reading log: local time, level, register value and port of each
// accepted reading, one CSV line each, written off the thread that takes
// the readings.
#include "publish/ReadingLog.h"

#include "platform/vcl/SysUtils.h"
#include "platform/win32/BackgroundQueue.h"
#include "platform/win32/LineFile.h"
#include "records/ReadingRecord.h"

namespace {

// About half a minute of readings at the shortest cycle: a disk that stalls
// for a moment loses nothing.
constexpr std::size_t WaitingLinesAtMost = 256;

std::unique_ptr<TReadingLog> ReadoutLog;

}  // namespace

TReadingLog::TReadingLog(const AnsiString& path, const AnsiString& program) : path_(path), program_(program) {
    AnsiString reason;
    file_ = TLineFile::Open(path, reason);
    if (!file_ && path == "-") {
        Report(reason + "; going on without it");
        return;
    }
    writer_ = std::make_unique<TBackgroundQueue>(WaitingLinesAtMost);
    // The header goes in at once, without waiting for the first reading.
    writer_->Post([this](const std::atomic<bool>& giveUp) { ReadyToWrite(giveUp); });
}

TReadingLog::~TReadingLog() {
    if (writer_)
        writer_->Finish(TBackgroundQueue::DefaultFinishMilliseconds);
    writer_.reset();
}

void TReadingLog::Report(const AnsiString& text) const {
    WriteStandardError(program_ + ": reading log " + path_ + ": " + text + "\n");
}

void TReadingLog::Fail(const AnsiString& reason, const std::atomic<bool>& giveUp) {
    lost_ += dropped_.exchange(0);
    // A write cut short because the program ends is no fault of the log.
    if (!failing_ && !giveUp)
        Report(reason + "; readings are not logged until writing works again");
    failing_ = true;
    // A file, FIFO or pipe that failed is opened anew at its path for the
    // next line: a FIFO may have a new reader, a removed file comes back.
    // Standard output cannot be opened again.
    if (path_ != "-")
        file_.reset();
}

void TReadingLog::Recovered() {
    lost_ += dropped_.exchange(0);
    if (failing_ || lost_ > 0)
        Report("writing again; " + IntToStr(static_cast<int>(lost_)) + " readings were not logged");
    failing_ = false;
    lost_ = 0;
    droppingReported_ = false;
}

bool TReadingLog::WriteOrFail(const AnsiString& line, const std::atomic<bool>& giveUp) {
    AnsiString reason;
    if (file_->WriteLine(line, reason, giveUp))
        return true;
    Fail(reason, giveUp);
    return false;
}

// The file at the log's path, reopened when it was removed or renamed, with
// the header whenever it holds nothing: a new one, and one that log
// rotation's copytruncate emptied under the program.
bool TReadingLog::ReadyToWrite(const std::atomic<bool>& giveUp) {
    if (file_ && file_->Moved())
        file_.reset();
    if (!file_) {
        AnsiString reason;
        file_ = TLineFile::Open(path_, reason);
        if (!file_) {
            Fail(reason, giveUp);
            return false;
        }
    }
    return !file_->Empty() || WriteOrFail(AnsiString(records::LogHeader), giveUp);
}

void TReadingLog::WriteReadingLine(const AnsiString& line, const std::atomic<bool>& giveUp) {
    if (ReadyToWrite(giveUp) && WriteOrFail(line, giveUp))
        Recovered();
    else
        ++lost_;
}

void TReadingLog::Log(const AnsiString& time, int reading, const AnsiString& port) {
    if (!writer_)
        return;
    const AnsiString line = records::LogLine(time, reading, port);
    if (writer_->Post([this, line](const std::atomic<bool>& giveUp) { WriteReadingLine(line, giveUp); }))
        return;
    ++dropped_;
    if (!droppingReported_.exchange(true))
        Report("the writing is " + IntToStr(static_cast<int>(WaitingLinesAtMost)) +
               " readings behind; readings are dropped until it catches up");
}

void OpenReadingLog(const AnsiString& path) { ReadoutLog = std::make_unique<TReadingLog>(path, "krx45d"); }

bool ReadingLogOpen() { return ReadoutLog && ReadoutLog->Writing(); }

void LogReading(const AnsiString& time, int reading, const AnsiString& port) {
    if (ReadoutLog)
        ReadoutLog->Log(time, reading, port);
}

void CloseReadingLog() { ReadoutLog.reset(); }
