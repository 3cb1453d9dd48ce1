// One line of a reading log: "time,level_dB,register,port", such as
// "2026-12-17T09:41:07.112+01:00,65.4,654,COM9".
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "report/Reading.h"

namespace report {

// The ports and meters met so far, each with a small index that readings carry.
class PortNames {
public:
    static constexpr std::size_t MaxNames = 65536;

    // The name's index; nullopt when MaxNames names were met before it.
    std::optional<std::uint16_t> Index(std::string_view name);
    const std::string& Name(std::uint16_t index) const { return names_[index]; }
    std::size_t Count() const { return names_.size(); }

private:
    std::vector<std::string> names_;
    std::unordered_map<std::string, std::uint16_t> indexes_;
    std::uint16_t last_ = 0;
};

// Lines longer than this are no reading (a reading line is about 45 bytes).
constexpr std::size_t MaxLineLength = 200;

enum class LineKind { Reading, Skip, Bad };

struct ParsedLine {
    LineKind kind = LineKind::Bad;
    Reading reading;
    const char* reason = "";  // why a bad line is no reading
};

// A line without its line end. The header and empty lines are skipped
// silently; anything else that is no reading is bad, with the reason.
ParsedLine ParseLogLine(std::string_view line, PortNames& ports);

}  // namespace report
