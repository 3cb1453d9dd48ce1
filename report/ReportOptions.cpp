/*
 * Turns the argument strings into ReportOptions or a single reason for refusing them.
 * ArgumentReader walks the list once, sorting each argument into a LOG, a switch or an option with
 * a value, and passes values to the reader function found in ValueOptions. Throughout, an empty
 * reason string means success, and the first reason that is not empty stops the walk.
 * CheckTogether runs only after a complete walk, because its rules compare options that may come
 * in any order.
 */
#include "report/ReportOptions.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <utility>

#include "records/ReadingRecord.h"
#include "report/Reading.h"

namespace report {

// The ranges and the default gap given here are also fixed in the readers below and in
// ReportOptions, so a change to one belongs in the other too.
const char* const UsageText =
    "Usage: krx45d-report [options] LOG...\n"
    "Noise figures and a time-history picture from reading logs of krx45d --log.\n"
    "LOG is a reading log; - reads standard input (once).\n"
    "\n"
    "  --interval 1min|5min|15min|1h|1d   add one row per interval, aligned to the local clock\n"
    "  --threshold DB                     time above DB (0 to 200), and the number of exceedances\n"
    "  --from TIME --to TIME              only this period (ISO 8601 as in the log, or a local\n"
    "                                     date/time such as 2026-12-17 or 2026-12-17T09:00)\n"
    "  --port NAME                        only this port or meter, such as COM9 (default: each on its own)\n"
    "  --max-gap SECONDS                  longest time one reading may stand for (default 2)\n"
    "  --csv                              machine-readable output instead of the text table\n"
    "  --plot FILE.svg|FILE.png           time-history picture\n"
    "  --help, --version\n"
    "\n"
    "Exit status: 0 report written, 1 no usable reading for the selection, or a LOG or the\n"
    "output could not be read or written whole, 2 usage error.\n";

namespace {

// The whole text must be a number: 2.5 passes, while 2.5s stops at the s and is refused, as is
// empty text. from_chars ignores the locale but accepts inf and nan, which the isfinite test turns
// away.
std::optional<double> ParseNumber(const std::string& text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Strictly longer, so that .svg alone does not pass as a file name. Case counts: a.SVG is refused.
bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Each option's value checked and stored; the reason when it is no valid value.
using ValueReader = std::string (*)(const std::string& value, ReportOptions& options);

std::string ReadInterval(const std::string& value, ReportOptions& options) {
    static constexpr std::array<std::pair<const char*, std::int64_t>, 5> Intervals{{
        {"1min", MsPerMinute},
        {"5min", 5 * MsPerMinute},
        {"15min", 15 * MsPerMinute},
        {"1h", MsPerHour},
        {"1d", MsPerDay},
    }};
    const auto interval = std::find_if(Intervals.begin(), Intervals.end(),
                                       [&value](const auto& candidate) { return value == candidate.first; });
    if (interval == Intervals.end())
        return "--interval is one of 1min, 5min, 15min, 1h, 1d, not \"" + value + "\"";
    // The length drives the computation, while the name as typed goes into headings and the
    // picture request.
    options.intervalMs = interval->second;
    options.intervalName = value;
    return "";
}

std::string ReadThreshold(const std::string& value, ReportOptions& options) {
    // Stored first and checked in place, so after a refusal the error is what counts, not this
    // field.
    options.threshold = ParseNumber(value);
    if (!options.threshold || *options.threshold < 0 || *options.threshold > ThresholdAtMostDb)
        return "--threshold needs a level from 0 to 200 dB, not \"" + value + "\"";
    return "";
}

std::string ReadFrom(const std::string& value, ReportOptions& options) {
    options.from = ParseTimeBound(value);
    return options.from
               ? ""
               : "--from needs a time such as 2026-12-17T09:41:07+01:00 or 2026-12-17T09:00, not \"" + value + "\"";
}

std::string ReadTo(const std::string& value, ReportOptions& options) {
    options.to = ParseTimeBound(value);
    return options.to
               ? ""
               : "--to needs a time such as 2026-12-17T09:41:07+01:00 or 2026-12-17T09:00, not \"" + value + "\"";
}

std::string ReadPort(const std::string& value, ReportOptions& options) {
    // Only the form of the name is checked. A well-formed name that is in none of the logs ends
    // later as no usable reading.
    if (!records::IsMeterName(value))
        return "--port needs a port such as COM9 (COM1 to COM16) or a meter's name (up to 32 letters, digits, "
               "- and _), not \"" +
               value + "\"";
    options.port = value;
    return "";
}

std::string ReadMaxGap(const std::string& value, ReportOptions& options) {
    const std::optional<double> seconds = ParseNumber(value);
    if (!seconds || *seconds < 0.001 || *seconds > 86400)
        return "--max-gap needs seconds from 0.001 to 86400, not \"" + value + "\"";
    // Rounded to the nearest millisecond, so 1.9996 s becomes 2000. The lower limit of 0.001 s
    // keeps the result at 1 ms or more.
    options.maxGapMs = std::llround(*seconds * 1000);
    return "";
}

std::string ReadPlot(const std::string& value, ReportOptions& options) {
    if (!EndsWith(value, ".svg") && !EndsWith(value, ".png"))
        return "--plot needs a file name ending in .svg or .png, not \"" + value + "\"";
    options.plot = value;
    return "";
}

// ReadOne looks options up here by their exact name; an abbreviation is an unknown option.
constexpr std::array<std::pair<const char*, ValueReader>, 7> ValueOptions{{
    {"--interval", ReadInterval},
    {"--threshold", ReadThreshold},
    {"--from", ReadFrom},
    {"--to", ReadTo},
    {"--port", ReadPort},
    {"--max-gap", ReadMaxGap},
    {"--plot", ReadPlot},
}};

// Points at the field to set; null tells ReadOne to go on to the options with values.
bool* Switch(const std::string& name, ReportOptions& options) {
    if (name == "--help")
        return &options.help;
    if (name == "--version")
        return &options.version;
    if (name == "--csv")
        return &options.csv;
    return nullptr;
}

// Walks the arguments: LOGs, switches and options with their values.
class ArgumentReader {
public:
    ArgumentReader(const std::vector<std::string>& arguments, ParsedOptions& parsed)
        : arguments_(arguments), parsed_(parsed) {}

    // False, with the reason in the parsed options, at the first bad argument.
    bool ReadAll() {
        // The loop header does not advance next_, because ReadOne may take a second argument as
        // the value. For --threshold 55 a.log, next_ is 1 after the option, 2 after its value and
        // 3 after the LOG.
        for (next_ = 0; next_ < arguments_.size();)
            if (!ReadOne(arguments_[next_++]))
                return false;
        return true;
    }

private:
    // Taken by value, since the name is cut off at the equals sign below.
    bool ReadOne(std::string argument) {
        // Only a leading double dash makes an option, so -x is a LOG name.
        if (onlyLogs_ || argument == "-" || argument.rfind("--", 0) != 0) {
            parsed_.options.logs.push_back(argument);
            return true;
        }
        if (argument == "--") {
            // After a bare double dash even --odd.log is read as a LOG.
            onlyLogs_ = true;
            return true;
        }
        std::optional<std::string> inlineValue;
        // The first equals sign splits, so --plot=a=b.svg gives a=b.svg. With --port= the value is
        // present but empty, and ReadPort judges it instead of the next argument being taken.
        if (const std::size_t equals = argument.find('='); equals != std::string::npos) {
            inlineValue = argument.substr(equals + 1);
            argument.resize(equals);
        }
        if (bool* flag = Switch(argument, parsed_.options)) {
            *flag = true;
            // An empty reason makes Fail return true, so a switch without a value goes through
            // here as a success.
            return Fail(inlineValue ? argument + " takes no value" : "");
        }
        const auto option = std::find_if(ValueOptions.begin(), ValueOptions.end(),
                                         [&argument](const auto& candidate) { return argument == candidate.first; });
        if (option == ValueOptions.end())
            return Fail("unknown option " + argument);
        if (!inlineValue && next_ == arguments_.size())
            return Fail(argument + " needs a value");
        // next_ moves on only when the value was not inline. The next argument is taken whatever
        // it looks like: --port --csv hands --csv to ReadPort.
        return Fail(option->second(inlineValue ? *inlineValue : arguments_[next_++], parsed_.options));
    }

    // Also the way out for success: it stores the reader's answer and returns true when that is
    // empty.
    bool Fail(std::string error) {
        parsed_.error = std::move(error);
        return parsed_.error.empty();
    }

    const std::vector<std::string>& arguments_;
    ParsedOptions& parsed_;
    std::size_t next_ = 0;
    bool onlyLogs_ = false;
};

// The UTC offsets in use on Earth: a local time is compared with each
// reading's own clock, which may run this far from UTC.
constexpr std::int64_t WestmostOffsetMs = -12 * MsPerHour;
constexpr std::int64_t EastmostOffsetMs = 14 * MsPerHour;

// A period of one local time and one instant is one when a reading at some
// offset in use may lie in it: a local start at its earliest instant, a local
// end at its latest.
bool PeriodIsEmpty(const TimeBound& from, const TimeBound& to) {
    // Bounds of the same kind compare directly. Equal ones are empty, since the end itself is
    // excluded.
    if (from.local == to.local)
        return from.ms >= to.ms;
    // UTC is local time less the offset, so the largest offset gives the earliest instant: 09:00
    // local may be as early as 19:00 UTC the day before, and with the westmost offset as late as
    // 21:00 UTC the same day.
    const std::int64_t earliestFrom = from.local ? from.ms - EastmostOffsetMs : from.ms;
    const std::int64_t latestTo = to.local ? to.ms - WestmostOffsetMs : to.ms;
    return earliestFrom >= latestTo;
}

// What no single option shows: a LOG to read, standard input at most once, a
// period that is one.
std::string CheckTogether(const ReportOptions& options) {
    // Help and version need no LOG, but a bad argument beside them has already been refused by the
    // walk.
    if (options.help || options.version)
        return "";
    if (options.logs.empty())
        return "no LOG given";
    if (std::count(options.logs.begin(), options.logs.end(), "-") > 1)
        return "standard input (-) can be read once only";
    if (options.from && options.to && PeriodIsEmpty(*options.from, *options.to))
        return "--from must be before --to";
    return "";
}

}  // namespace

ParsedOptions ParseOptions(const std::vector<std::string>& arguments) {
    ParsedOptions parsed;
    if (ArgumentReader(arguments, parsed).ReadAll())
        parsed.error = CheckTogether(parsed.options);
    return parsed;
}

}  // namespace report
