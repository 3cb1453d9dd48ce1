// String conversion and file helpers.
#pragma once

#include <cstdint>

#include "platform/vcl/System.h"

class EConvertError : public Exception {
public:
    using Exception::Exception;
};

class EFCreateError : public Exception {
public:
    using Exception::Exception;
};

AnsiString IntToStr(int value);

// Leading spaces, then either an optional sign and decimal digits within the
// signed 32-bit range, or "$", "x", "X", "0x" or "0X" and hexadecimal digits
// up to FFFFFFFF taken as the bit pattern. Anything else throws EConvertError.
int StrToInt(const AnsiString& text);
// The same syntax; false where StrToInt would throw.
bool TryStrToInt(const AnsiString& text, int& value);

// The working directory, without a trailing separator except at the root.
AnsiString GetCurrentDir();

constexpr unsigned fmOpenRead = 0x0000;
constexpr unsigned fmShareExclusive = 0x0010;

// -1 on failure. fmOpenRead takes the file for reading, shared with no other
// opener.
int FileOpen(const AnsiString& fileName, unsigned mode);
// Tests stand in for the lock FileOpen takes (flock's arguments and results);
// null returns to flock.
void SetFileLockForTesting(int (*lock)(int fd, int operation));
// Origin 0: from the start, 1: from the position, 2: from the end. The new
// position, or -1.
std::int64_t FileSeek(int handle, std::int64_t offset, int origin);
// Bytes read, or -1.
int FileRead(int handle, void* buffer, unsigned count);
void FileClose(int handle);
