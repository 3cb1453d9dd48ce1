// A text file that only grows, by whole lines, and the standard streams.
#pragma once

#include <memory>

#include "platform/vcl/System.h"

class TLineFile {
public:
    // Opens the file for appending, created with the user's umask when it is
    // missing; "-" is standard output. Null, with the reason, when it cannot
    // be opened.
    static std::unique_ptr<TLineFile> Open(const AnsiString& path, AnsiString& reason);
    ~TLineFile();
    TLineFile(const TLineFile&) = delete;
    TLineFile& operator=(const TLineFile&) = delete;

    // True while the file holds nothing.
    bool Empty() const;
    // Appends the line and its line end in one write and hands them to the
    // device at once. A line that cannot be written whole is taken back, so
    // the file never ends in part of a line. False, with the reason, when
    // the line is not in the file.
    bool WriteLine(const AnsiString& line, AnsiString& reason);

private:
    TLineFile(int descriptor, bool owned) : descriptor_(descriptor), owned_(owned) {}

    int descriptor_;
    bool owned_;
};

void WriteStandardOutput(const AnsiString& text);
void WriteStandardError(const AnsiString& text);
