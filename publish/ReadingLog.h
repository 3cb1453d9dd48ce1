// The reading log: one CSV line per accepted reading, kept only when the
// command line or the configuration asks for it.
#pragma once

#include <atomic>
#include <memory>

#include "platform/vcl/System.h"

class TBackgroundQueue;
class TLineFile;

// One log file and the thread that writes it.
// Opening appends ("-" is standard output) and writes the header whenever the
// file holds nothing: new, empty, or emptied under the program by log
// rotation's copytruncate. A last line a power cut left unfinished is ended
// first, so that the next reading is a line of its own. The lines are written
// on a thread of their own, so a slow disk or a reader that stops reading
// never holds the one who hands readings on. A log that cannot be opened or
// written is reported on standard error once per streak of failures and
// tried again at each reading; when a line goes in again, one more line says
// how many readings were lost.
// Standard output that is closed is reported and the program runs without a
// log. "-" is opened before anything else opens a descriptor, so that it is
// the standard output the program was given.
class TReadingLog {
public:
    // The program's name starts each line it says on standard error.
    TReadingLog(const AnsiString& path, const AnsiString& program);
    // Writes what waits, for a bounded time, and closes the file.
    ~TReadingLog();
    TReadingLog(const TReadingLog&) = delete;
    TReadingLog& operator=(const TReadingLog&) = delete;

    // False when the log is standard output and that is closed.
    bool Writing() const { return writer_ != nullptr; }
    // Appends the reading, in tenths of a decibel, taken at the time (ISO
    // 8601) on the port ("COM9", or a meter's name). Never waits: while the
    // writer is behind by more lines than it keeps, readings are dropped and
    // counted.
    void Log(const AnsiString& time, int reading, const AnsiString& port);

private:
    void Report(const AnsiString& text) const;
    void Fail(const AnsiString& reason, const std::atomic<bool>& giveUp);
    void Recovered();
    bool WriteOrFail(const AnsiString& line, const std::atomic<bool>& giveUp);
    bool ReadyToWrite(const std::atomic<bool>& giveUp);
    void WriteReadingLine(const AnsiString& line, const std::atomic<bool>& giveUp);

    const AnsiString path_;
    const AnsiString program_;
    // Readings dropped because the writer was behind; the writer counts them
    // as lost when it next writes or fails.
    std::atomic<unsigned long> dropped_{0};
    // Set while dropping has been reported and the writer has not caught up.
    std::atomic<bool> droppingReported_{false};
    // The writer's own state, touched only by its jobs, one at a time.
    std::unique_ptr<TLineFile> file_;
    bool failing_ = false;
    unsigned long lost_ = 0;
    std::unique_ptr<TBackgroundQueue> writer_;
};

// The readout's one log, opened from its command line before anything else.
void OpenReadingLog(const AnsiString& path);
// Whether the command line asked for a log, so readings are to be stamped.
bool ReadingLogOpen();
void LogReading(const AnsiString& time, int reading, const AnsiString& port);
void CloseReadingLog();
