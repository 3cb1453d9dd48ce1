// The tick count from the monotonic clock and the local time.
#include "platform/win32/WinTime.h"

#include <cstdio>
#include <ctime>

namespace {
DWORD& TickOffset() {
    static DWORD offset = 0;
    return offset;
}
}  // namespace

DWORD GetTickCount() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const auto milliseconds =
        static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
    // The cast keeps the low 32 bits, so the count wraps to 0 after about 49.7 days. The offset is
    // added modulo 2^32 too, which lets a test start just short of the wrap.
    return static_cast<DWORD>(milliseconds) + TickOffset();
}

void SetTickCountOffsetForTesting(DWORD offset) { TickOffset() = offset; }

AnsiString LocalTimeISO8601() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    char seconds[32];
    std::strftime(seconds, sizeof seconds, "%Y-%m-%dT%H:%M:%S", &local);
    const long offsetMinutes = local.tm_gmtoff / 60;
    // The sign is taken off before the split, or it would show in both fields: -12600 s is -210
    // minutes, then 210, printed as -03:30.
    const long offset = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    char text[128];
    std::snprintf(text, sizeof text, "%s.%03ld%c%02ld:%02ld", seconds, now.tv_nsec / 1000000L,
                  offsetMinutes < 0 ? '-' : '+', offset / 60, offset % 60);
    return text;
}
