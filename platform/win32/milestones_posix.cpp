// Milestone lines on the descriptor that the environment names.
#include "platform/win32/Milestones.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Parsed once, at the first call, and kept: a later change of the variable has no effect. -1 turns
// reporting off.
int MilestoneFd() {
    static const int fd = [] {
        const char* value = std::getenv("KRX45D_MILESTONE_FD");
        if (value == nullptr || *value == '\0')
            return -1;
        char* end = nullptr;
        const long number = std::strtol(value, &end, 10);
        // The whole value must be a number: "7x" leaves end on the x and gives -1, and an
        // overflow, clamped by strtol, fails the upper bound.
        return *end == '\0' && number >= 0 && number < 1024 ? static_cast<int>(number) : -1;
    }();
    return fd;
}

}  // namespace

void ReportMilestone(const char* name) {
    if (MilestoneFd() < 0)
        return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    char line[96];
    const int length = std::snprintf(line, sizeof line, "%s %lld\n", name,
                                     static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    // snprintf returns the length the full line needs, so one too long for the buffer is dropped,
    // not written cut.
    if (length > 0 && static_cast<std::size_t>(length) < sizeof line)
        (void)!write(MilestoneFd(), line, static_cast<std::size_t>(length));
}
