// The line file over POSIX descriptors.
#include "platform/win32/LineFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Writes all of the text unless the descriptor fails; the error number, or 0.
int WriteAll(int descriptor, const char* text, std::size_t size) {
    while (size > 0) {
        const ssize_t written = write(descriptor, text, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return written < 0 ? errno : ENOSPC;
        text += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

bool IsRegularFile(int descriptor, struct stat& status) {
    return fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

std::unique_ptr<TLineFile> TLineFile::Open(const AnsiString& path, AnsiString& reason) {
    if (path == "-")
        return std::unique_ptr<TLineFile>(new TLineFile(STDOUT_FILENO, false));
    const int descriptor = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        reason = std::strerror(errno);
        return nullptr;
    }
    return std::unique_ptr<TLineFile>(new TLineFile(descriptor, true));
}

TLineFile::~TLineFile() {
    if (owned_)
        close(descriptor_);
}

bool TLineFile::Empty() const {
    struct stat status {};
    return !IsRegularFile(descriptor_, status) || status.st_size == 0;
}

bool TLineFile::WriteLine(const AnsiString& line, AnsiString& reason) {
    const AnsiString whole = line + "\n";
    struct stat status {};
    const bool regular = IsRegularFile(descriptor_, status);
    int error = WriteAll(descriptor_, whole.data(), whole.size());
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

void WriteStandardOutput(const AnsiString& text) { WriteAll(STDOUT_FILENO, text.data(), text.size()); }

void WriteStandardError(const AnsiString& text) { WriteAll(STDERR_FILENO, text.data(), text.size()); }
