/*
 * Builds a reading's log line and decides which meter names are allowed; accepted names hold no
 * comma, so they cannot split a field of that line.
 */
#include "records/ReadingRecord.h"

namespace records {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsNameCharacter(char c) {
    return IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '_';
}

// "COM" and digits: a port name, which must be one the readout can have.
bool LooksLikeComPort(std::string_view name) {
    // "COM" alone and lower-case "com9" pass as ordinary names.
    if (name.size() <= 3 || name.substr(0, 3) != "COM")
        return false;
    for (const char c : name.substr(3))
        if (!IsDigit(c))
            return false;
    return true;
}

// Needs a name that LooksLikeComPort accepted: digits is then not empty and digits[0] exists.
bool IsComPort(std::string_view name) {
    const std::string_view digits = name.substr(3);
    // Two digits at most also keep number from overflowing; "COM07" and "COM123" end here, "COM17"
    // at the range check.
    if (digits.size() > 2 || digits[0] == '0')
        return false;
    int number = 0;
    for (const char c : digits)
        number = number * 10 + (c - '0');
    return number >= FirstComPort && number <= LastComPort;
}

}  // namespace

std::string LevelText(int tenths) { return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10); }

std::string LogLine(std::string_view time, int tenths, std::string_view port) {
    std::string line;
    // The 16 covers the commas and both numbers: 654 takes 10, for "65.4", "654" and three commas.
    line.reserve(time.size() + port.size() + 16);
    line.append(time).append(",").append(LevelText(tenths)).append(",").append(std::to_string(tenths));
    return line.append(",").append(port);
}

bool IsMeterName(std::string_view name) {
    if (name.empty() || name.size() > MeterNameLength || name[0] == '-')
        return false;
    for (const char c : name)
        if (!IsNameCharacter(c))
            return false;
    return !LooksLikeComPort(name) || IsComPort(name);
}

}  // namespace records
