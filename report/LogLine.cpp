/*
 * Turns the text of one log line into a reading, or into the reason why it is none. ParseLogLine
 * strips what surrounds the text, splits it at commas and checks the fields one after another; the
 * first check that fails decides the reason. A reading carries the index of its port instead of
 * the name, so it can be understood only with the PortNames it was parsed with.
 */
#include "report/LogLine.h"

#include <array>
#include <charconv>
#include <limits>

#include "records/ReadingRecord.h"
#include "report/TimeText.h"

namespace report {

std::optional<std::uint16_t> PortNames::Index(std::string_view name) {
    // The last name again, as most lines of a log have it.
    if (!names_.empty() && names_[last_] == name)
        return last_;
    std::string key(name);
    if (const auto known = indexes_.find(key); known != indexes_.end())
        return last_ = known->second;
    // Checked for new names only, so known ones still resolve when the table is full. The highest
    // index is then 65535, the most that 16 bits hold.
    if (names_.size() == MaxNames)
        return std::nullopt;
    last_ = static_cast<std::uint16_t>(names_.size());
    names_.push_back(key);
    indexes_.emplace(std::move(key), last_);
    return last_;
}

namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

ParsedLine Bad(const char* reason) { return ParsedLine{LineKind::Bad, {}, reason}; }

// "65.4" or "65" as tenths of a dB; -1 when it is no such number.
int ParseTenths(std::string_view text) {
    int value = 0;
    std::size_t pos = 0;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        // A sixth digit is refused, which keeps the result at 999,999 or less and within an int.
        if (pos >= 5)
            return -1;
        value = value * 10 + (text[pos] - '0');
    }
    if (pos == 0)
        return -1;
    if (pos == text.size())
        return value * 10;
    // The rest must be a point and one digit: "65.4" stops at pos 2 of 4 and gives 65 * 10 + 4 =
    // 654, while "65." and "65.40" are refused.
    if (text.size() != pos + 2 || text[pos] != '.' || text[pos + 1] < '0' || text[pos + 1] > '9')
        return -1;
    return value * 10 + (text[pos + 1] - '0');
}

}  // namespace

ParsedLine ParseLogLine(std::string_view line, PortNames& ports) {
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    // A byte-order mark, as an editor may put before the header.
    if (line.substr(0, ByteOrderMark.size()) == ByteOrderMark)
        line.remove_prefix(ByteOrderMark.size());
    if (line.empty() || line == records::LogHeader)
        return ParsedLine{LineKind::Skip, {}, ""};
    if (line.size() > MaxLineLength)
        return Bad("line too long");
    std::array<std::string_view, records::LogFields> fields;
    std::size_t count = 0;
    std::size_t start = 0;
    // Runs one position past the end, where a made-up comma closes the last field.
    for (std::size_t pos = 0; pos <= line.size(); ++pos) {
        const char c = pos < line.size() ? line[pos] : ',';
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f)
            return Bad("not text");
        if (c == ',') {
            // Surplus fields are counted but not stored, so a line with too many is refused below
            // without a write past the array.
            if (count < fields.size())
                fields[count] = line.substr(start, pos - start);
            ++count;
            start = pos + 1;
        }
    }
    if (count != fields.size())
        return Bad("not 4 fields");
    const std::optional<TimePoint> time = ParseTime(fields[0]);
    if (!time)
        return Bad("time does not parse");
    const int tenths = ParseTenths(fields[1]);
    if (tenths < 0)
        return Bad("level does not parse");
    unsigned registerValue = 0;
    const std::string_view registerText = fields[2];
    const auto [end, error] =
        std::from_chars(registerText.data(), registerText.data() + registerText.size(), registerValue);
    // from_chars stops at the first character that is no digit, so end has to be checked too:
    // "654x" yields 654 and is still refused.
    if (error != std::errc() || end != registerText.data() + registerText.size() ||
        registerValue > std::numeric_limits<std::uint16_t>::max())
        return Bad("register does not parse");
    if (static_cast<unsigned>(tenths) != registerValue)
        return Bad("level and register differ");
    if (!records::IsMeterName(fields[3]))
        return Bad("port is no meter name");
    // Looked up after all other checks, so a bad line takes up none of the MaxNames places.
    const std::optional<std::uint16_t> port = ports.Index(fields[3]);
    if (!port)
        return Bad("more than 65536 ports and meters");
    ParsedLine parsed{LineKind::Reading, {}, ""};
    parsed.reading.utcMs = time->utcMs;
    parsed.reading.offsetMin = time->offsetMin;
    parsed.reading.tenths = static_cast<std::uint16_t>(registerValue);
    parsed.reading.port = *port;
    return parsed;
}

}  // namespace report
