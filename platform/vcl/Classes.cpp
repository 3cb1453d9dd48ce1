// Component ownership, string lists and the component palette.
#include "platform/vcl/Classes.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/vcl/SysUtils.h"

TComponent::TComponent(TComponent* AOwner) : owner_(AOwner) {
    if (owner_)
        owner_->components_.push_back(this);
}

TComponent::~TComponent() {
    while (!components_.empty())
        delete components_.back();
    if (owner_)
        owner_->Remove(this);
}

void TComponent::Remove(TComponent* child) { std::erase(components_, child); }

void TStrings::Clear() {
    lines_.clear();
    Changed();
}

void TStrings::Add(const AnsiString& line) {
    lines_.push_back(line);
    Changed();
}

AnsiString TStrings::Text() const {
    AnsiString text;
    for (const AnsiString& line : lines_) {
        text += line;
        text += "\r\n";
    }
    return text;
}

void TStrings::SetText(const AnsiString& text) {
    lines_.clear();
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        if (end == AnsiString::npos) {
            lines_.push_back(text.substr(start));
            break;
        }
        lines_.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    Changed();
}

namespace {

// Writes all of text; false with errno set when a write fails. A write past
// the file size limit fails with EFBIG instead of ending the process.
bool WriteAll(int fd, const AnsiString& text) {
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &previous);
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t put = write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            break;
        done += static_cast<std::size_t>(put);
    }
    const int error = errno;
    sigaction(SIGXFSZ, &previous, nullptr);
    errno = error;
    return done == text.size();
}

}  // namespace

// The lines go to a temporary file beside the target, flushed to the disk
// and then renamed into place: a write that fails (disk full, file size
// limit) leaves neither a partial file nor the temporary one behind.
void TStrings::SaveToFile(const AnsiString& fileName) const {
    const AnsiString text = Text();
    const AnsiString temporary = fileName + "." + std::to_string(getpid()) + ".tmp";
    const auto fail = [&](int error) {
        unlink(temporary.c_str());
        throw EFCreateError("Cannot create file \"" + fileName + "\". " + std::strerror(error));
    };
    unlink(temporary.c_str());
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        throw EFCreateError("Cannot create file \"" + fileName + "\". " + std::strerror(errno));
    // On the disk before the rename: a power cut after it must not leave an
    // empty file under the name.
    const bool written = WriteAll(fd, text) && fsync(fd) == 0;
    const int writeError = errno;
    const bool closed = close(fd) == 0;
    if (!written || !closed)
        fail(written ? errno : writeError);
    if (rename(temporary.c_str(), fileName.c_str()) != 0)
        fail(errno);
}

namespace {

std::vector<TComponentRegistration>& Palette() {
    static std::vector<TComponentRegistration> palette;
    return palette;
}

}  // namespace

void RegisterComponents(const AnsiString& page, const std::vector<AnsiString>& classNames) {
    for (const AnsiString& className : classNames)
        Palette().push_back({page, className});
}

const std::vector<TComponentRegistration>& RegisteredComponents() { return Palette(); }
