#include "settings_text.h"

#include "../platform/vcl/SysUtils.h"

SettingsBox ReadSettings(const AnsiString& bytes, TStrings& lines, const SettingsFields& fields) {
    lines.SetText(bytes.substr(0, bytes.find('\0')));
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
