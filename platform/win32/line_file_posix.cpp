// The line file over POSIX descriptors.
#include "platform/win32/LineFile.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

std::unique_ptr<TLineFile> OpenFailed(AnsiString& reason, AnsiString text) {
    reason = std::move(text);
    return nullptr;
}

}  // namespace

std::unique_ptr<TLineFile> TLineFile::Open(const AnsiString& path, AnsiString& reason) {
    if (path == "-") {
        const int descriptor = OpenStandardOutput(reason);
        if (descriptor < 0)
            return nullptr;
        return std::unique_ptr<TLineFile>(new TLineFile(descriptor, {}));
    }
    const int descriptor = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        const int error = errno;
        return OpenFailed(reason, error == ENXIO && IsFifo(path) ? "no program reads this FIFO" : std::strerror(error));
    }
    return std::unique_ptr<TLineFile>(new TLineFile(descriptor, path));
}

TLineFile::~TLineFile() { close(descriptor_); }

bool TLineFile::Empty() const {
    struct stat status {};
    return !IsRegularFile(descriptor_, status) || status.st_size == 0;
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
