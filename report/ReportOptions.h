// What the report is asked for, from the command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "report/TimeText.h"

namespace report {

// No sound level in air goes beyond about 194 dB; a threshold above this is a typo.
constexpr double ThresholdAtMostDb = 200;

struct ReportOptions {
    std::vector<std::string> logs;
    std::int64_t intervalMs = 0;  // 0: no interval rows
    std::string intervalName;     // "15min", as given
    std::optional<double> threshold;
    std::optional<TimeBound> from;
    std::optional<TimeBound> to;
    std::string port;  // empty: every port or meter
    std::int64_t maxGapMs = 2000;
    bool csv = false;
    std::string plot;
    bool help = false;
    bool version = false;
};

// The options, or the reason they are no valid command line.
struct ParsedOptions {
    ReportOptions options;
    std::string error;
};
ParsedOptions ParseOptions(const std::vector<std::string>& arguments);

extern const char* const UsageText;

}  // namespace report
