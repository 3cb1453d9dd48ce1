// One reading of a log: when it was taken (UTC, with the offset of the clock
// that took it) and what the meter said.
#pragma once

#include <cstdint>

namespace report {

struct Reading {
    std::int64_t utcMs = 0;      // milliseconds since 1970-01-01T00:00Z
    std::int32_t offsetMin = 0;  // the local clock's UTC offset when it was taken
    std::uint16_t tenths = 0;    // the register value: the level in tenths of a dB
    std::uint16_t port = 0;      // index into the port names
};

constexpr std::int64_t MsPerMinute = 60'000;
constexpr std::int64_t MsPerHour = 60 * MsPerMinute;
constexpr std::int64_t MsPerDay = 24 * MsPerHour;

inline std::int64_t LocalMs(const Reading& reading) { return reading.utcMs + reading.offsetMin * MsPerMinute; }

}  // namespace report
