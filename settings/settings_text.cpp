// From the settings file's bytes to its lines and the four settings fields,
// and which box, if any, the reading calls for.
#include "settings/settings_text.h"

#include <algorithm>

#include "platform/vcl/SysUtils.h"

namespace {

// The text up to the first NUL, cut after the last line the settings use: a
// huge file is not split into lines that nobody reads.
AnsiString UsedLines(const AnsiString& bytes, std::size_t lineCount) {
    const std::size_t textEnd = std::min(bytes.find('\0'), bytes.size());
    std::size_t end = 0;
    for (std::size_t line = 0; line < lineCount; ++line) {
        const std::size_t lineEnd = bytes.find("\r\n", end);
        if (lineEnd == AnsiString::npos || lineEnd + 2 > textEnd)
            return bytes.substr(0, textEnd);
        end = lineEnd + 2;
    }
    return bytes.substr(0, end);
}

}  // namespace

SettingsBox ReadSettings(const AnsiString& bytes, TStrings& lines, const SettingsFields& fields) {
    lines.SetText(UsedLines(bytes, fields.size()));
    if (lines.Count() < 1)
        return SettingsBox::Empty;

    for (int line = 0; line < static_cast<int>(fields.size()); ++line) {
        int value = 0;
        if (!TryStrToInt(line < lines.Count() ? lines[line] : AnsiString(), value))
            return SettingsBox::Alert;
        *fields[static_cast<std::size_t>(line)] = value;
    }
    return SettingsBox::None;
}
