// Times as the log writes them: ISO 8601 local time with milliseconds and the
// UTC offset ("2026-12-17T09:41:07.112+01:00").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace report {

struct TimePoint {
    std::int64_t utcMs = 0;
    std::int32_t offsetMin = 0;
};

// A time with its offset ("Z" for UTC); seconds and fractions may be left out.
std::optional<TimePoint> ParseTime(std::string_view text);

// A bound of --from/--to: a time with an offset is an instant; without one
// ("2026-12-17", "2026-12-17T09:00", "2026-12-17 09:00:30") it is a time on the
// local clock, compared with the local time of each reading.
struct TimeBound {
    std::int64_t ms = 0;  // UTC instant, or local clock time in ms since 1970-01-01T00:00
    bool local = false;
};
std::optional<TimeBound> ParseTimeBound(std::string_view text);

std::string FormatTime(std::int64_t utcMs, std::int32_t offsetMin);

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t DaysFromCivil(int year, int month, int day);
void CivilFromDays(std::int64_t days, int& year, int& month, int& day);

}  // namespace report
