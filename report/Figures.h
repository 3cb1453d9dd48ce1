// The figures of one row of the report: a port over the whole selection, or
// over one interval.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "report/TimeText.h"

namespace report {

// The environmental-noise periods by the local time a reading was taken:
// day 07–19, evening 19–23, night 23–07.
enum class DayPeriod { Day, Evening, Night };
constexpr int DayPeriods = 3;
DayPeriod PeriodOf(std::int64_t localMs);
// How long each period lasts between two local clock times.
std::array<double, DayPeriods> PeriodSpansMs(std::int64_t localStartMs, std::int64_t localEndMs);

// What the meter's display shows: readings outside it are counted apart.
constexpr int DisplayLowTenths = 271;
constexpr int DisplayHighTenths = 1309;

constexpr std::array<int, 5> PercentileLevels{5, 10, 50, 90, 95};

struct Figures {
    std::string port;
    TimePoint start;
    TimePoint end;
    std::uint64_t readings = 0;
    double coveredMs = 0;
    double spanMs = 0;  // what the coverage is a share of
    std::uint64_t gaps = 0;
    double leq = 0;
    int maxTenths = -1;
    TimePoint maxAt;
    int minTenths = -1;
    TimePoint minAt;
    std::array<int, PercentileLevels.size()> percentiles{};  // tenths, -1 for none
    std::optional<double> aboveMs;
    std::optional<std::uint64_t> exceedances;
    std::array<std::optional<double>, DayPeriods> periodLeq;
    std::array<double, DayPeriods> periodCoverage{};  // % of each period's time in the span
    std::optional<double> lden;
    std::uint64_t outsideDisplay = 0;  // readings below DisplayLowTenths or above DisplayHighTenths
    TimePoint firstOutsideAt;
    double medianSpacingMs = 0;
};

// A period less than half covered gives a figure to be read with care.
constexpr double HalfCovered = 50;

// Lden from Ld, Le and Ln: the evening weighted by 5 dB, the night by 10 dB.
double DayEveningNight(double day, double evening, double night);

}  // namespace report
