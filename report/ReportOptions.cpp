#include "report/ReportOptions.h"

#include <array>
#include <charconv>
#include <cmath>
#include <utility>

#include "report/Reading.h"

namespace report {

const char* const UsageText =
    "Usage: krx45d-report [options] LOG...\n"
    "Noise figures and a time-history picture from reading logs of krx45d --log.\n"
    "LOG is a reading log; - reads standard input.\n"
    "\n"
    "  --interval 1min|5min|15min|1h|1d   add one row per interval, aligned to the local clock\n"
    "  --threshold DB                     time above DB, and the number of exceedances\n"
    "  --from TIME --to TIME              only this period (ISO 8601 as in the log, or a local\n"
    "                                     date/time such as 2026-12-17 or 2026-12-17T09:00)\n"
    "  --port COMn                        only this port (default: each port on its own)\n"
    "  --max-gap SECONDS                  longest time one reading may stand for (default 2)\n"
    "  --csv                              machine-readable output instead of the text table\n"
    "  --plot FILE.svg|FILE.png           time-history picture\n"
    "  --help, --version\n"
    "\n"
    "Exit status: 0 report written, 1 no usable reading for the selection, 2 usage error.\n";

namespace {

std::optional<double> ParseNumber(const std::string& text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

ParsedOptions ParseOptions(const std::vector<std::string>& arguments) {
    static constexpr std::array<std::pair<const char*, std::int64_t>, 5> Intervals{{
        {"1min", MsPerMinute},
        {"5min", 5 * MsPerMinute},
        {"15min", 15 * MsPerMinute},
        {"1h", MsPerHour},
        {"1d", MsPerDay},
    }};
    ParsedOptions parsed;
    ReportOptions& options = parsed.options;
    bool onlyLogs = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string argument = arguments[i];
        if (onlyLogs || argument == "-" || argument.rfind("--", 0) != 0) {
            options.logs.push_back(argument);
            continue;
        }
        if (argument == "--") {
            onlyLogs = true;
            continue;
        }
        std::optional<std::string> inlineValue;
        if (const std::size_t equals = argument.find('='); equals != std::string::npos) {
            inlineValue = argument.substr(equals + 1);
            argument.resize(equals);
        }
        if (argument == "--help" || argument == "--version" || argument == "--csv") {
            if (inlineValue) {
                parsed.error = argument + " takes no value";
                return parsed;
            }
            (argument == "--help" ? options.help : argument == "--version" ? options.version : options.csv) = true;
            continue;
        }
        std::string value;
        if (inlineValue) {
            value = *inlineValue;
        } else if (i + 1 < arguments.size()) {
            value = arguments[++i];
        } else {
            parsed.error = argument + " needs a value";
            return parsed;
        }
        if (argument == "--interval") {
            options.intervalMs = 0;
            for (const auto& [name, ms] : Intervals)
                if (value == name)
                    options.intervalMs = ms;
            if (options.intervalMs == 0) {
                parsed.error = "--interval is one of 1min, 5min, 15min, 1h, 1d, not \"" + value + "\"";
                return parsed;
            }
            options.intervalName = value;
        } else if (argument == "--threshold") {
            options.threshold = ParseNumber(value);
            if (!options.threshold) {
                parsed.error = "--threshold needs a level in dB, not \"" + value + "\"";
                return parsed;
            }
        } else if (argument == "--from" || argument == "--to") {
            std::optional<TimeBound> bound = ParseTimeBound(value);
            if (!bound) {
                parsed.error = argument +
                               " needs a time such as 2026-12-17T09:41:07+01:00 or 2026-12-17T09:00, not \"" + value +
                               "\"";
                return parsed;
            }
            (argument == "--from" ? options.from : options.to) = bound;
        } else if (argument == "--port") {
            const bool digits =
                value.size() > 3 && value.size() <= 6 && value.find_first_not_of("0123456789", 3) == std::string::npos;
            if (value.rfind("COM", 0) != 0 || !digits) {
                parsed.error = "--port needs a port name such as COM9, not \"" + value + "\"";
                return parsed;
            }
            options.port = value;
        } else if (argument == "--max-gap") {
            const std::optional<double> seconds = ParseNumber(value);
            if (!seconds || *seconds < 0.001 || *seconds > 86400) {
                parsed.error = "--max-gap needs seconds from 0.001 to 86400, not \"" + value + "\"";
                return parsed;
            }
            options.maxGapMs = std::llround(*seconds * 1000);
        } else if (argument == "--plot") {
            if (!EndsWith(value, ".svg") && !EndsWith(value, ".png")) {
                parsed.error = "--plot needs a file name ending in .svg or .png, not \"" + value + "\"";
                return parsed;
            }
            options.plot = value;
        } else {
            parsed.error = "unknown option " + argument;
            return parsed;
        }
    }
    if (!options.help && !options.version && options.logs.empty())
        parsed.error = "no LOG given";
    return parsed;
}

}  // namespace report
