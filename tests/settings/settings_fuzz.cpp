// Any bytes as the content of Init.ini, written to a real file and read back
// through the file calls as start-up reads it: nothing may crash or read
// outside the bytes, the file must come back byte for byte, and the lines and
// fields must be those a small reference reader, written from the file format
// alone, finds.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/vcl/SysUtils.h"
#include "settings/settings_read.h"
#include "settings/settings_text.h"

namespace {

namespace fs = std::filesystem;

constexpr int Untouched = 0x5EED;

void Require(bool condition) {
    if (!condition)
        __builtin_trap();
}

// Init.ini in a folder of its own, removed when the fuzzer ends.
class ScratchFile {
public:
    ScratchFile() {
        std::string pattern = (fs::temp_directory_path() / "krx45d-fuzz-XXXXXX").string();
        Require(mkdtemp(pattern.data()) != nullptr);
        folder_ = pattern;
        path_ = (folder_ / "Init.ini").string();
    }
    ~ScratchFile() {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    const std::string& Write(const std::string& bytes) const {
        std::ofstream(path_, std::ios::binary | std::ios::trunc) << bytes;
        return path_;
    }

private:
    fs::path folder_;
    std::string path_;
};

// A UTF-8 byte-order mark at the start is no part of the text. Lines end at
// LF, a CR before it included; what follows the last LF is a line unless
// empty. Spaces, tabs and CRs around a line's text do not belong to it. Only
// the four lines the settings use are kept.
std::vector<std::string> ReferenceLines(std::string text) {
    if (text.rfind("\xEF\xBB\xBF", 0) == 0)
        text.erase(0, 3);
    const auto trimmed = [](const std::string& line) {
        const std::size_t first = line.find_first_not_of(" \t\r");
        return first == std::string::npos ? std::string()
                                          : line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
    };
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; lines.size() < 4 && (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(trimmed(text.substr(start, end - start)));
    if (lines.size() < 4 && start < text.size())
        lines.push_back(trimmed(text.substr(start)));
    return lines;
}

int DigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Leading spaces, then a signed decimal inside the 32-bit range, or up to
// FFFFFFFF after $, x, X, 0x or 0X taken as the 32-bit pattern.
std::optional<int> ReferenceNumber(std::string_view text) {
    const std::size_t digitsAt = text.find_first_not_of(' ');
    if (digitsAt == std::string_view::npos)
        return std::nullopt;
    text.remove_prefix(digitsAt);
    const auto takePrefix = [&text](std::string_view prefix) {
        if (text.substr(0, prefix.size()) != prefix)
            return false;
        text.remove_prefix(prefix.size());
        return true;
    };
    int base = 10;
    bool negative = false;
    if (takePrefix("$") || takePrefix("0x") || takePrefix("0X") || takePrefix("x") || takePrefix("X"))
        base = 16;
    else if (takePrefix("-"))
        negative = true;
    else
        takePrefix("+");
    if (text.empty())
        return std::nullopt;
    const std::uint64_t limit = base == 16 ? 0xFFFFFFFFu : negative ? 0x80000000u : 0x7FFFFFFFu;
    std::uint64_t value = 0;
    for (const char c : text) {
        const int digit = DigitValue(c);
        if (digit < 0 || digit >= base)
            return std::nullopt;
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        if (value > limit)
            return std::nullopt;
    }
    if (base == 16)
        return static_cast<int>(static_cast<std::uint32_t>(value));
    return static_cast<int>(negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const ScratchFile file;
    const AnsiString bytes(reinterpret_cast<const char*>(data), size);
    const std::optional<AnsiString> read = ReadSettingsFile(file.Write(bytes));
    Require(read == bytes);

    TStrings lines;
    int fields[4] = {Untouched, Untouched, Untouched, Untouched};
    const SettingsRead result = ReadSettings(*read, lines, {&fields[0], &fields[1], &fields[2], &fields[3]});

    const std::vector<std::string> expectedLines = ReferenceLines(bytes.substr(0, bytes.find('\0')));
    Require(lines.Count() == static_cast<int>(expectedLines.size()));
    for (std::size_t line = 0; line < expectedLines.size(); ++line)
        Require(lines[static_cast<int>(line)] == expectedLines[line]);

    int expectedFields[4] = {Untouched, Untouched, Untouched, Untouched};
    SettingsBox expectedBox = expectedLines.empty() ? SettingsBox::Empty : SettingsBox::None;
    int expectedRead = 0;
    for (std::size_t line = 0; line < 4 && expectedBox == SettingsBox::None; ++line) {
        const std::optional<int> value = ReferenceNumber(line < expectedLines.size() ? expectedLines[line] : "");
        if (value) {
            expectedFields[line] = *value;
            ++expectedRead;
        } else {
            expectedBox = SettingsBox::Alert;
        }
    }
    Require(result.box == expectedBox);
    Require(result.fieldsRead == expectedRead);
    for (std::size_t field = 0; field < 4; ++field)
        Require(fields[field] == expectedFields[field]);
    // Every value read writes back as text that reads as the same value.
    for (const int field : fields)
        Require(field == Untouched || StrToInt(IntToStr(field)) == field);
    return 0;
}
