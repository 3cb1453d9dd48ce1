#include "report/TemporaryFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace report {

// std::tmpfile always writes to /tmp, which may be small; TMPDIR is how users
// point such files elsewhere.
std::FILE* OpenTemporaryFile() {
    const char* const folder = std::getenv("TMPDIR");
    std::string path = std::string(folder && *folder ? folder : "/tmp") + "/krx45d-report-XXXXXX";
    const int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    // Unnamed at once, so that no run leaves it behind.
    ::unlink(path.c_str());
    std::FILE* const file = ::fdopen(fd, "w+b");
    if (!file) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return file;
}

}  // namespace report
