// Any bytes as the content of Init.ini: the reader must neither crash nor
// read outside them, and the fields it stores must be those the lines say.
#include <cstddef>
#include <cstdint>

#include "platform/vcl/SysUtils.h"
#include "settings/settings_text.h"

namespace {

constexpr int Untouched = 0x5EED;

void Require(bool condition) {
    if (!condition)
        __builtin_trap();
}

// The text up to the NUL, cut after its fourth line break: the lines the
// settings use.
AnsiString UsedText(const AnsiString& text) {
    std::size_t end = 0;
    for (int line = 0; line < 4; ++line) {
        end = text.find("\r\n", end);
        if (end == AnsiString::npos)
            return text;
        end += 2;
    }
    return text.substr(0, end);
}

AnsiString Line(const TStrings& lines, int index) { return index < lines.Count() ? lines[index] : AnsiString(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const AnsiString bytes(reinterpret_cast<const char*>(data), size);
    const AnsiString text = bytes.substr(0, bytes.find('\0'));

    TStrings lines;
    int fields[4] = {Untouched, Untouched, Untouched, Untouched};
    const SettingsBox box = ReadSettings(bytes, lines, {&fields[0], &fields[1], &fields[2], &fields[3]});

    Require((box == SettingsBox::Empty) == text.empty());
    if (box == SettingsBox::Empty) {
        for (const int field : fields)
            Require(field == Untouched);
        return 0;
    }

    // The lines hold the text the settings use, a final line break aside.
    const AnsiString used = UsedText(text);
    Require(lines.Count() <= 4);
    Require(lines.Text() == used || lines.Text() == used + "\r\n");

    // Fields are stored line by line up to the first line that fails.
    int converted = 0;
    int value = 0;
    while (converted < 4 && TryStrToInt(Line(lines, converted), value)) {
        Require(fields[converted] == value);
        Require(StrToInt(IntToStr(value)) == value);
        ++converted;
    }
    Require((box == SettingsBox::None) == (converted == 4));
    for (int rest = converted; rest < 4; ++rest)
        Require(fields[rest] == Untouched);
    return 0;
}
