/*
 * Converts between ISO 8601 text and milliseconds since 1970. Both parsers read the date and clock
 * through ParseLocalClock, which reports where it stopped, and hand the rest to ParseOffset, which
 * must use it up; so trailing text makes the whole parse fail. FormatTime goes the other way,
 * adding the offset and splitting the result into days and time of day. The calendar arithmetic of
 * both directions lies in DaysFromCivil and CivilFromDays, which undo each other.
 */
#include "report/TimeText.h"

#include <array>
#include <cstdint>
#include <cstdio>

#include "report/Reading.h"

namespace report {

namespace {

// Reads exactly `count` digits at `pos`; false when any is missing.
bool Digits(std::string_view text, std::size_t& pos, int count, int& value) {
    // pos moves only on success, so a failed read leaves it where it was.
    if (pos + count > text.size())
        return false;
    value = 0;
    for (int i = 0; i < count; ++i) {
        const char c = text[pos + i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    pos += count;
    return true;
}

bool Expect(std::string_view text, std::size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c)
        return false;
    ++pos;
    return true;
}

// The month must be 1 to 12, as it indexes the table. 2000 is a leap year, 1900 is not.
int DaysInMonth(int year, int month) {
    static constexpr std::array<int, 12> Days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : Days[month - 1];
}

// The local date and clock time at the start of text: a date, then optionally
// 'T' or ' ' and hh:mm, :ss and a fraction of up to three digits.
struct LocalClock {
    std::int64_t ms = 0;
    std::size_t end = 0;
    bool hasTime = false;
};

std::optional<LocalClock> ParseLocalClock(std::string_view text) {
    std::size_t pos = 0;
    int year = 0, month = 0, day = 0;
    if (!Digits(text, pos, 4, year) || !Expect(text, pos, '-') || !Digits(text, pos, 2, month) ||
        !Expect(text, pos, '-') || !Digits(text, pos, 2, day))
        return std::nullopt;
    // The month is tested before DaysInMonth is called, which relies on that.
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return std::nullopt;
    LocalClock clock;
    clock.ms = DaysFromCivil(year, month, day) * MsPerDay;
    if (pos < text.size() && (text[pos] == 'T' || text[pos] == ' ')) {
        ++pos;
        int hour = 0, minute = 0, second = 0, millis = 0;
        if (!Digits(text, pos, 2, hour) || !Expect(text, pos, ':') || !Digits(text, pos, 2, minute))
            return std::nullopt;
        if (pos < text.size() && text[pos] == ':') {
            ++pos;
            if (!Digits(text, pos, 2, second))
                return std::nullopt;
            if (pos < text.size() && text[pos] == '.') {
                ++pos;
                int scale = 100, digits = 0;
                // Digits count from the left: ".5" is 500 ms and ".12" is 120 ms. A fourth digit
                // is left unread, and the callers then refuse it as an offset.
                while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < 3) {
                    millis += (text[pos] - '0') * scale;
                    scale /= 10;
                    ++pos;
                    ++digits;
                }
                if (digits == 0)
                    return std::nullopt;
            }
        }
        // Refuses 24:00 and a leap second written as :60.
        if (hour > 23 || minute > 59 || second > 59)
            return std::nullopt;
        clock.ms += static_cast<std::int64_t>(hour) * MsPerHour + static_cast<std::int64_t>(minute) * MsPerMinute +
                    static_cast<std::int64_t>(second) * 1000 + millis;
        clock.hasTime = true;
    }
    clock.end = pos;
    return clock;
}

// "Z", "+hh:mm" or "-hh:mm" filling the rest of the text.
std::optional<std::int32_t> ParseOffset(std::string_view text) {
    if (text == "Z")
        return 0;
    std::size_t pos = 1;
    int hours = 0, minutes = 0;
    // The length is tested first, so that text[0] and the fixed positions after it exist.
    if (text.size() != 6 || (text[0] != '+' && text[0] != '-') || !Digits(text, pos, 2, hours) ||
        !Expect(text, pos, ':') || !Digits(text, pos, 2, minutes) || hours > 23 || minutes > 59)
        return std::nullopt;
    const std::int32_t offset = hours * 60 + minutes;
    return text[0] == '-' ? -offset : offset;
}

}  // namespace

std::int64_t DaysFromCivil(int year, int month, int day) {
    // Years are counted from March, which puts the leap day at the end. January and February
    // belong to the year before.
    year -= month <= 2 ? 1 : 0;
    // Rounds down for negative years too, where plain division would round towards zero; yearOfEra
    // thus stays within 0 to 399.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    // (153 * m + 2) / 5 gives the days before month m counted from March: 0 for March, 31 for
    // April, 61 for May.
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era of 400 years has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
    // For the latter, era 4 gives 584388 and dayOfEra is 135080, which makes 0.
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

void CivilFromDays(std::int64_t days, int& year, int& month, int& day) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    // Takes the leap days out of the day count before dividing by 365, so that the last day of a
    // leap year does not spill into the next year.
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    // Month indexes 10 and 11 are January and February, which fall in the next calendar year.
    year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

std::optional<TimePoint> ParseTime(std::string_view text) {
    const std::optional<LocalClock> clock = ParseLocalClock(text);
    if (!clock || !clock->hasTime)
        return std::nullopt;
    const std::optional<std::int32_t> offset = ParseOffset(text.substr(clock->end));
    if (!offset)
        return std::nullopt;
    // Local time is ahead of UTC by the offset, so it is subtracted: 09:41 at +01:00 is 08:41 UTC.
    return TimePoint{clock->ms - *offset * MsPerMinute, *offset};
}

std::optional<TimeBound> ParseTimeBound(std::string_view text) {
    const std::optional<LocalClock> clock = ParseLocalClock(text);
    if (!clock)
        return std::nullopt;
    if (clock->end == text.size())
        return TimeBound{clock->ms, true};
    // An offset needs a clock time before it; "2026-12-17Z" is refused.
    if (!clock->hasTime)
        return std::nullopt;
    const std::optional<std::int32_t> offset = ParseOffset(text.substr(clock->end));
    if (!offset)
        return std::nullopt;
    return TimeBound{clock->ms - *offset * MsPerMinute, false};
}

std::string FormatTime(std::int64_t utcMs, std::int32_t offsetMin) {
    const std::int64_t local = utcMs + offsetMin * MsPerMinute;
    std::int64_t days = local / MsPerDay;
    std::int64_t inDay = local % MsPerDay;
    // Division rounds towards zero, so times before 1970 need a step back: -1 ms becomes day -1
    // and 86,399,999 ms, printed as 23:59:59.999 on 1969-12-31.
    if (inDay < 0) {
        inDay += MsPerDay;
        --days;
    }
    int year = 0, month = 0, day = 0;
    CivilFromDays(days, year, month, day);
    // The sign is printed on its own, so the hours and minutes come from the magnitude: -90 gives
    // "-01:30".
    const int offset = offsetMin < 0 ? -offsetMin : offsetMin;
    std::array<char, 48> text{};
    std::snprintf(text.data(), text.size(), "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02d:%02d", year, month, day,
                  static_cast<int>(inDay / MsPerHour), static_cast<int>(inDay / MsPerMinute % 60),
                  static_cast<int>(inDay / 1000 % 60), static_cast<int>(inDay % 1000), offsetMin < 0 ? '-' : '+',
                  offset / 60, offset % 60);
    return text.data();
}

}  // namespace report
