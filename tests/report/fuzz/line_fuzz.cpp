// Any bytes as the lines of a reading log, and as a time of --from or --to:
// nothing may crash or read outside the bytes; a line read as a reading,
// written again the way the program's log writes it, reads back as the same
// reading; a time read back from its written form is the same instant.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzCheck.h"
#include "records/ReadingRecord.h"
#include "report/LogLine.h"
#include "report/TimeText.h"

namespace {

void CheckLine(std::string_view line) {
    report::PortNames ports;
    const report::ParsedLine parsed = report::ParseLogLine(line, ports);
    if (parsed.kind != report::LineKind::Reading) {
        Require(parsed.kind == report::LineKind::Skip || *parsed.reason != '\0');
        return;
    }
    const report::Reading& reading = parsed.reading;
    const std::string& port = ports.Name(reading.port);
    Require(records::IsMeterName(port));
    const std::string again =
        records::LogLine(report::FormatTime(reading.utcMs, reading.offsetMin), reading.tenths, port);
    const report::ParsedLine reread = report::ParseLogLine(again, ports);
    Require(reread.kind == report::LineKind::Reading);
    Require(reread.reading.utcMs == reading.utcMs && reread.reading.offsetMin == reading.offsetMin &&
            reread.reading.tenths == reading.tenths && reread.reading.port == reading.port);
}

void CheckTime(std::string_view text) {
    if (const std::optional<report::TimePoint> time = report::ParseTime(text)) {
        const std::optional<report::TimePoint> again =
            report::ParseTime(report::FormatTime(time->utcMs, time->offsetMin));
        Require(again && again->utcMs == time->utcMs && again->offsetMin == time->offsetMin);
        const std::optional<report::TimeBound> bound = report::ParseTimeBound(text);
        Require(bound && !bound->local && bound->ms == time->utcMs);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CheckTime(text.substr(0, text.find('\n')));
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        CheckLine(text.substr(start, end - start));
        start = end + 1;
    }
    return 0;
}
