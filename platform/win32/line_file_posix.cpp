// The line file over POSIX descriptors.
#include "platform/win32/LineFile.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace {

// How often a wait for a pipe looks whether it should give up.
constexpr int GiveUpCheckMilliseconds = 100;

// Waits until the descriptor takes bytes: a pipe or FIFO whose reader stops
// reading must not hold the writer for good. The error number, or 0.
int WaitUntilWritable(int descriptor, const std::atomic<bool>& giveUp) {
    pollfd entry{descriptor, POLLOUT, 0};
    for (;;) {
        if (giveUp)
            return ECANCELED;
        const int ready = poll(&entry, 1, GiveUpCheckMilliseconds);
        if (ready < 0 && errno != EINTR)
            return errno;
        // POLLERR and POLLHUP are left to the write, which says what they are.
        if (ready > 0)
            return 0;
    }
}

// Writes all of the text unless the descriptor fails; the error number, or 0.
int WriteAll(int descriptor, const char* text, std::size_t size, const std::atomic<bool>& giveUp) {
    while (size > 0) {
        if (const int error = WaitUntilWritable(descriptor, giveUp))
            return error;
        const ssize_t written = write(descriptor, text, size);
        if (written < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (written <= 0)
            return written < 0 ? errno : ENOSPC;
        text += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

// For the standard streams, which nothing waits on.
void WriteAllNow(int descriptor, const AnsiString& text) {
    const std::atomic<bool> never{false};
    WriteAll(descriptor, text.data(), text.size(), never);
}

bool IsRegularFile(int descriptor, struct stat& status) {
    return fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
}

bool IsFifo(const AnsiString& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISFIFO(status.st_mode);
}

// A descriptor of standard output as it is now. A pipe or FIFO is opened
// anew as a description of its own, which can be made non-blocking without
// touching the shell's or another writer's; anything else is duplicated.
int OpenStandardOutput(AnsiString& reason) {
    struct stat status {};
    if (fstat(STDOUT_FILENO, &status) != 0) {
        reason = errno == EBADF ? "standard output is closed" : std::strerror(errno);
        return -1;
    }
    if (S_ISFIFO(status.st_mode)) {
        const int own = open("/proc/self/fd/1", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (own >= 0)
            return own;
    }
    const int duplicate = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    if (duplicate < 0)
        reason = std::strerror(errno);
    return duplicate;
}

// Opens the file at the path for appending; -1, with the reason, when it
// does not open.
int OpenForAppending(const AnsiString& path, AnsiString& reason) {
    const int descriptor = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        const int error = errno;
        reason = error == ENXIO && IsFifo(path) ? "no program reads this FIFO" : std::strerror(error);
    }
    return descriptor;
}

// Where the text of the file ends when the NUL bytes at its end are left
// out, and the last byte before them; -1 when the file cannot be read.
off_t EndBeforeNulBytes(int reader, off_t size, char& lastByte) {
    char block[4096];
    for (off_t end = size; end > 0;) {
        const off_t start = std::max<off_t>(0, end - static_cast<off_t>(sizeof block));
        const auto wanted = static_cast<std::size_t>(end - start);
        const ssize_t got = pread(reader, block, wanted, start);
        if (got < 0 || static_cast<std::size_t>(got) != wanted) {
            errno = got < 0 ? errno : EIO;
            return -1;
        }
        for (auto at = static_cast<off_t>(wanted); at > 0; --at)
            if (block[at - 1] != '\0') {
                lastByte = block[at - 1];
                return start + at;
            }
        end = start;
    }
    return 0;
}

// Cuts off NUL bytes at the end of a file appended to and ends an unfinished
// last line. The file is read through a descriptor of its own, as the one
// written may not read. A file this process may write but not read keeps
// its end as it is. The error number, or 0.
int EndUnfinishedLine(int descriptor) {
    struct stat status {};
    const int flags = fcntl(descriptor, F_GETFL);
    if (flags < 0)
        return errno;
    if (!IsRegularFile(descriptor, status) || (flags & O_APPEND) == 0 || status.st_size == 0)
        return 0;
    const int reader = open(("/proc/self/fd/" + std::to_string(descriptor)).c_str(), O_RDONLY | O_CLOEXEC);
    if (reader < 0)
        return errno == EACCES ? 0 : errno;
    char lastByte = '\n';
    const off_t end = EndBeforeNulBytes(reader, status.st_size, lastByte);
    const int readError = end < 0 ? errno : 0;
    close(reader);
    if (readError != 0)
        return readError;
    if (end < status.st_size && ftruncate(descriptor, end) != 0)
        return errno;
    const std::atomic<bool> never{false};
    return end > 0 && lastByte != '\n' ? WriteAll(descriptor, "\n", 1, never) : 0;
}

}  // namespace

std::unique_ptr<TLineFile> TLineFile::Open(const AnsiString& path, AnsiString& reason) {
    const bool standardOutput = path == "-";
    const int descriptor = standardOutput ? OpenStandardOutput(reason) : OpenForAppending(path, reason);
    if (descriptor < 0)
        return nullptr;
    if (const int error = EndUnfinishedLine(descriptor)) {
        close(descriptor);
        reason = std::strerror(error);
        return nullptr;
    }
    return std::unique_ptr<TLineFile>(new TLineFile(descriptor, standardOutput ? AnsiString() : path));
}

TLineFile::~TLineFile() { close(descriptor_); }

bool TLineFile::Empty() const {
    struct stat status {};
    return IsRegularFile(descriptor_, status) ? status.st_size == 0 : !lineWritten_;
}

bool TLineFile::Moved() const {
    if (path_.empty())
        return false;
    struct stat open {};
    struct stat named {};
    if (fstat(descriptor_, &open) != 0 || stat(path_.c_str(), &named) != 0)
        return true;
    return open.st_dev != named.st_dev || open.st_ino != named.st_ino;
}

bool TLineFile::WriteLine(const AnsiString& line, AnsiString& reason, const std::atomic<bool>& giveUp) {
    const AnsiString whole = line + "\n";
    struct stat status {};
    const bool regular = IsRegularFile(descriptor_, status);
    int error = WriteAll(descriptor_, whole.data(), whole.size(), giveUp);
    if (error == 0 && regular && fdatasync(descriptor_) != 0)
        error = errno;
    lineWritten_ = lineWritten_ || error == 0;
    if (error == 0)
        return true;
    reason = std::strerror(error);
    // Appending writes at the end, so the end before this line is where the
    // line began.
    if (regular && ftruncate(descriptor_, status.st_size) != 0)
        reason += " (part of the line stays in the file)";
    return false;
}

bool KeepWriteFailuresFromEndingTheProcess(AnsiString& reason) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    if (sigemptyset(&ignore.sa_mask) != 0 || sigaction(SIGPIPE, &ignore, nullptr) != 0 ||
        sigaction(SIGXFSZ, &ignore, nullptr) != 0) {
        reason = std::strerror(errno);
        return false;
    }
    return true;
}

void WriteStandardOutput(const AnsiString& text) { WriteAllNow(STDOUT_FILENO, text); }

void WriteStandardError(const AnsiString& text) { WriteAllNow(STDERR_FILENO, text); }
