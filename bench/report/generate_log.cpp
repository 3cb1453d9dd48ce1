// Writes a reading log as krx45d --log does: COUNT readings of one port, one
// every SPACING ms (200 unless given) from START (2026-03-01T00:00:00.000+01:00
// unless given), with a level that wanders like a workshop's (a random walk
// between 35 and 105 dB).
// Usage: bench-report-log COUNT [SPACING_MS [START]]
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>

#include "report/TimeText.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: bench-report-log COUNT [SPACING_MS [START]]\n", stderr);
        return 2;
    }
    const long long count = std::atoll(argv[1]);
    const long long spacing = argc > 2 ? std::atoll(argv[2]) : 200;
    const std::optional<report::TimePoint> start =
        report::ParseTime(argc > 3 ? argv[3] : "2026-03-01T00:00:00.000+01:00");
    if (!start) {
        std::fputs("bench-report-log: START is a time such as 2026-03-01T00:00:00.000+01:00\n", stderr);
        return 2;
    }
    const std::int32_t offset = start->offsetMin;
    std::int64_t utc = start->utcMs;
    std::mt19937 random(45);
    std::uniform_int_distribution<int> step(-15, 15);
    std::uniform_int_distribution<int> jitter(-3, 3);
    int tenths = 600;
    std::fputs("time,level_dB,register,port\n", stdout);
    for (long long i = 0; i < count; ++i) {
        tenths = std::min(1050, std::max(350, tenths + step(random)));
        const std::string time = report::FormatTime(utc, offset);
        std::printf("%s,%d.%d,%d,COM9\n", time.c_str(), tenths / 10, tenths % 10, tenths);
        utc += spacing + jitter(random);
    }
    return 0;
}
