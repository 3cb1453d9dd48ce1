// A text file that only grows, by whole lines, and the standard streams.
#pragma once

#include <atomic>
#include <memory>

#include "platform/vcl/System.h"

class TLineFile {
public:
    // Opens the file for appending, created with the user's umask when it is
    // missing. A FIFO is opened without waiting for a reader: with none it
    // does not open. "-" is the standard output the process has now, kept
    // even when descriptor 1 is later closed and reused. A file appended to
    // whose last line a power cut left unfinished, or followed by the NUL
    // bytes a file system can leave where lines were to go, has the NUL
    // bytes cut off and the line ended, so that the next line stands on its
    // own. Null, with the reason, when it cannot be opened or mended.
    static std::unique_ptr<TLineFile> Open(const AnsiString& path, AnsiString& reason);
    ~TLineFile();
    TLineFile(const TLineFile&) = delete;
    TLineFile& operator=(const TLineFile&) = delete;

    // True while the file holds nothing: a file of no bytes, also when it was
    // emptied under this one (as log rotation's copytruncate does), or a pipe
    // or device that has been given no line yet.
    bool Empty() const;
    // True when the path no longer leads to the file that is open: it was
    // removed, or renamed as log rotation does. Never for standard output.
    bool Moved() const;
    // Appends the line and its line end and hands them to the device at
    // once. A pipe or FIFO that takes nothing is waited for until giveUp is
    // set. A line that cannot be written whole is taken back from a file,
    // so the file never ends in part of a line. False, with the reason, when
    // the line is not in the file.
    bool WriteLine(const AnsiString& line, AnsiString& reason, const std::atomic<bool>& giveUp);

private:
    TLineFile(int descriptor, AnsiString path) : descriptor_(descriptor), path_(std::move(path)) {}

    int descriptor_;
    AnsiString path_;  // empty for standard output
    bool lineWritten_ = false;
};

// Makes a write into a pipe nobody reads, or past the file size limit, fail
// with an error instead of ending the process (SIGPIPE, SIGXFSZ). False, with
// the reason, when the process keeps the default.
bool KeepWriteFailuresFromEndingTheProcess(AnsiString& reason);

void WriteStandardOutput(const AnsiString& text);
void WriteStandardError(const AnsiString& text);
