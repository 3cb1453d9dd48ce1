// From the settings file's bytes to its lines and the four settings fields,
// and which box, if any, the reading calls for.
#include "settings/settings_text.h"

#include <algorithm>
#include <string_view>

#include "platform/vcl/SysUtils.h"

namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view Blanks = " \t\r";

std::string_view Trimmed(std::string_view line) {
    const std::size_t first = line.find_first_not_of(Blanks);
    if (first == std::string_view::npos)
        return {};
    return line.substr(first, line.find_last_not_of(Blanks) - first + 1);
}

// The lines of the text up to the first NUL, no more than lineCount of them:
// a huge file is not split into lines that nobody reads. What follows the
// last line end is a line unless it is empty.
void SplitUsedLines(const AnsiString& bytes, std::size_t lineCount, TStrings& lines) {
    std::string_view text(bytes.data(), std::min(bytes.find('\0'), bytes.size()));
    if (text.substr(0, ByteOrderMark.size()) == ByteOrderMark)
        text.remove_prefix(ByteOrderMark.size());
    lines.SetText("");
    for (std::size_t line = 0; line < lineCount && !text.empty(); ++line) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        lines.Add(AnsiString(Trimmed(text.substr(0, end))));
        text.remove_prefix(std::min(end + 1, text.size()));
    }
}

}  // namespace

SettingsRead ReadSettings(const AnsiString& bytes, TStrings& lines, const SettingsFields& fields) {
    SplitUsedLines(bytes, fields.size(), lines);
    if (lines.Count() < 1)
        return {SettingsBox::Empty, 0};

    for (int line = 0; line < static_cast<int>(fields.size()); ++line) {
        int value = 0;
        if (!TryStrToInt(line < lines.Count() ? lines[line] : AnsiString(), value))
            return {SettingsBox::Alert, line};
        *fields[static_cast<std::size_t>(line)] = value;
    }
    return {SettingsBox::None, static_cast<int>(fields.size())};
}
