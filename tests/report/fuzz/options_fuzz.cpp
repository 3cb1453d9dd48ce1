// Any bytes as a command line, the arguments split at NUL bytes: nothing may
// crash, and options that parse are within what the report accepts.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "records/ReadingRecord.h"
#include "report/ReportOptions.h"

// Splits the input into arguments, parses them once and traps if an accepted set breaks a rule; a
// rejected set ends the run early. Help or version lifts the rules on logs and on time order,
// while the others still hold.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> arguments;
    // With <=, empty input still gives one empty argument, and "a" followed by a NUL gives "a" and
    // an empty one; min turns npos into the end of the text.
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('\0', start), text.size());
        arguments.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    const report::ParsedOptions parsed = report::ParseOptions(arguments);
    if (!parsed.error.empty())
        return 0;
    const report::ReportOptions& options = parsed.options;
    Require(options.help || options.version || !options.logs.empty());
    Require(std::count(options.logs.begin(), options.logs.end(), "-") <= 1 || options.help || options.version);
    Require(!options.threshold || (*options.threshold >= 0 && *options.threshold <= report::ThresholdAtMostDb));
    Require(options.maxGapMs >= 1 && options.maxGapMs <= 86'400'000);
    Require(options.port.empty() || records::IsMeterName(options.port));
    Require(options.intervalMs == 0 || !options.intervalName.empty());
    Require(options.plot.empty() || options.plot.size() > 4);
    // A local bound has no fixed instant, so only bounds of the same kind compare; equal ones fail
    // too.
    if (options.from && options.to && options.from->local == options.to->local && !options.help && !options.version)
        Require(options.from->ms < options.to->ms);
    return 0;
}
