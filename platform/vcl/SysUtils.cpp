#include "platform/vcl/SysUtils.h"

#include <cerrno>
#include <climits>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

AnsiString IntToStr(int value) { return std::to_string(value); }

namespace {

int DigitValue(char c, int base) {
    int value = -1;
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (c >= 'a' && c <= 'f')
        value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        value = c - 'A' + 10;
    return value < base ? value : -1;
}

// Reads one or more digits of the base up to the end of the text; false on
// any other character or when the magnitude exceeds the limit.
bool ParseDigits(const AnsiString& text, std::size_t pos, int base, std::uint64_t limit, std::uint64_t& magnitude) {
    if (pos >= text.size())
        return false;
    magnitude = 0;
    for (; pos < text.size(); ++pos) {
        const int digit = DigitValue(text[pos], base);
        if (digit < 0)
            return false;
        magnitude = magnitude * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        if (magnitude > limit)
            return false;
    }
    return true;
}

// Length of the hexadecimal prefix at pos ("$", "x", "X", "0x", "0X"), or 0.
std::size_t HexPrefixLength(const AnsiString& text, std::size_t pos) {
    if (pos < text.size() && (text[pos] == '$' || text[pos] == 'x' || text[pos] == 'X'))
        return 1;
    if (pos + 1 < text.size() && text[pos] == '0' && (text[pos + 1] == 'x' || text[pos + 1] == 'X'))
        return 2;
    return 0;
}

}  // namespace

bool TryStrToInt(const AnsiString& text, int& value) {
    std::size_t pos = text.find_first_not_of(' ');
    if (pos == AnsiString::npos)
        return false;

    std::uint64_t magnitude = 0;
    if (const std::size_t prefix = HexPrefixLength(text, pos)) {
        if (!ParseDigits(text, pos + prefix, 16, 0xFFFFFFFFu, magnitude))
            return false;
        value = static_cast<int>(static_cast<std::uint32_t>(magnitude));
        return true;
    }

    const bool negative = text[pos] == '-';
    if (text[pos] == '+' || text[pos] == '-')
        ++pos;
    const std::uint64_t limit = negative ? std::uint64_t{1} << 31 : INT_MAX;
    if (!ParseDigits(text, pos, 10, limit, magnitude))
        return false;
    value = negative ? static_cast<int>(-static_cast<std::int64_t>(magnitude)) : static_cast<int>(magnitude);
    return true;
}

int StrToInt(const AnsiString& text) {
    int value = 0;
    if (!TryStrToInt(text, value))
        throw EConvertError("'" + text + "' is not a valid integer value");
    return value;
}

// A working directory that can no longer be named (it was removed) is still
// reached through ".", so that nothing lands in another folder.
AnsiString GetCurrentDir() {
    std::string buffer(256, '\0');
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE)
            return ".";
        buffer.resize(buffer.size() * 2);
    }
    buffer.resize(buffer.find('\0'));
    return buffer;
}

namespace {

int (*FileLock)(int, int) = flock;

// Only a lock held by another opener refuses the file; a file system that
// cannot lock at all (an NFS home without a lock service) must not.
bool HeldByAnotherOpener(int handle) { return FileLock(handle, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK; }

}  // namespace

void SetFileLockForTesting(int (*lock)(int fd, int operation)) { FileLock = lock ? lock : flock; }

// Every opener asks for fmOpenRead: read access, shared with nobody. The lock
// makes the file ours alone among openers that also lock it. Only plain files
// are taken: a directory, a device or a pipe is refused, and opening does not
// wait for a pipe's writer.
int FileOpen(const AnsiString& fileName, unsigned /*mode*/) {
    const int handle = open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (handle < 0)
        return -1;
    struct stat info {};
    if (fstat(handle, &info) != 0 || !S_ISREG(info.st_mode) || HeldByAnotherOpener(handle)) {
        close(handle);
        return -1;
    }
    return handle;
}

std::int64_t FileSeek(int handle, std::int64_t offset, int origin) {
    static constexpr int Whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (origin < 0 || origin > 2)
        return -1;
    return lseek(handle, static_cast<off_t>(offset), Whence[origin]);
}

int FileRead(int handle, void* buffer, unsigned count) {
    const std::size_t wanted = count > static_cast<unsigned>(INT_MAX) ? static_cast<std::size_t>(INT_MAX) : count;
    ssize_t got;
    do
        got = read(handle, buffer, wanted);
    while (got < 0 && errno == EINTR);
    return static_cast<int>(got);
}

void FileClose(int handle) { close(handle); }
