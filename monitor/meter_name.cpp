// The one rule for meter names.
#include "monitor/MeterName.h"

#include <algorithm>

namespace {

constexpr std::size_t LongestName = 32;

bool NameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

}  // namespace

// The empty test stands first because front() needs at least one character; '-' may stand anywhere
// but at the front, so "a-1" passes and "-a" does not.
bool ValidMeterName(const std::string& name) {
    return !name.empty() && name.size() <= LongestName && name.front() != '-' &&
           std::all_of(name.begin(), name.end(), NameCharacter);
}
