// The settings reader alone: from the bytes of Init.ini to the four fields
// and the box it calls for.
#include <gtest/gtest.h>

#include <array>

#include "platform/vcl/Classes.h"
#include "settings/settings_text.h"

namespace {

// One content of Init.ini and what reading it must give. Reading stops at the first line that is
// no number, so the fields after it keep their 0: LettersOnLine2 has 10 and 100 on its last two
// lines and still expects {9, 0, 0, 0}.
struct ReadCase {
    const char* name;
    AnsiString bytes;
    std::array<int, 4> fields;  // from 0 each
    // Empty is for content without a single line, Alert for a line that is missing or no number: a
    // lone CR LF already makes one line, an empty one, and so gives Alert.
    SettingsBox box;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ReadCase.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class SettingsReadTest : public testing::TestWithParam<ReadCase> {};

TEST_P(SettingsReadTest, ReadsTheFieldsAndCallsForTheBox) {
    const ReadCase& c = GetParam();
    TStrings lines;
    // The braces zero the fields, and the expected values rely on that wherever the reader leaves
    // a field alone; a 0 in the table does not tell a 0 that was read from an untouched field.
    std::array<int, 4> fields{};
    const SettingsRead read = ReadSettings(c.bytes, lines, {&fields[0], &fields[1], &fields[2], &fields[3]});
    EXPECT_EQ(fields, c.fields);
    EXPECT_EQ(read.box, c.box);
}

// The size is passed because a C string alone ends at its first NUL, and the NUL cases need the
// bytes after it.
AnsiString Bytes(const char* text, std::size_t size) { return AnsiString(text, size); }

// $FFFFFFFF is taken as the 32-bit pattern of -1, while decimal 2147483648 is one above the
// largest int and gives Alert. The case's name becomes part of the test's name, so it must be
// unique and hold just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Contents, SettingsReadTest,
    testing::Values(
        ReadCase{"ZeroBytes", "", {0, 0, 0, 0}, SettingsBox::Empty},
        ReadCase{"LoneLineBreak", "\r\n", {0, 0, 0, 0}, SettingsBox::Alert},
        ReadCase{"ThreeLines", "9\r\n8\r\n10\r\n", {9, 8, 10, 0}, SettingsBox::Alert},
        ReadCase{"LettersOnLine2", "9\r\nab\r\n10\r\n100\r\n", {9, 0, 0, 0}, SettingsBox::Alert},
        ReadCase{"SixLines", "1\r\n2\r\n3\r\n4\r\nfive\r\n6\r\n", {1, 2, 3, 4}, SettingsBox::None},
        ReadCase{"NoFinalLineBreak", "9\r\n8\r\n10\r\n100", {9, 8, 10, 100}, SettingsBox::None},
        ReadCase{"LineFeedsOnly", "9\n8\n10\n100\n", {9, 8, 10, 100}, SettingsBox::None},
        ReadCase{"MixedLineEnds", "9\n8\r\n10\n100", {9, 8, 10, 100}, SettingsBox::None},
        ReadCase{"EmptyLineBetween", "9\n\n10\n100\n", {9, 0, 0, 0}, SettingsBox::Alert},
        ReadCase{"LoneCarriageReturn", "9\r8\r\n10\r\n100\r\n", {0, 0, 0, 0}, SettingsBox::Alert},
        ReadCase{"NulInside",
                 Bytes("9\r\n8\r\n1\0"
                       "0\r\n100\r\n",
                       15),
                 {9, 8, 1, 0},
                 SettingsBox::Alert},
        ReadCase{"NulFirst",
                 Bytes("\0"
                       "9\r\n8\r\n10\r\n100\r\n",
                       16),
                 {0, 0, 0, 0},
                 SettingsBox::Empty},
        ReadCase{"ByteOrderMark",
                 "\xEF\xBB\xBF"
                 "9\r\n8\r\n10\r\n100\r\n",
                 {9, 8, 10, 100},
                 SettingsBox::None},
        ReadCase{"ByteOrderMarkOnly", "\xEF\xBB\xBF", {0, 0, 0, 0}, SettingsBox::Empty},
        ReadCase{"ByteOrderMarkNotAtTheStart",
                 "9\r\n"
                 "\xEF\xBB\xBF"
                 "8\r\n10\r\n100\r\n",
                 {9, 0, 0, 0},
                 SettingsBox::Alert},
        ReadCase{"LeadingSpaces", "   9\r\n 8\r\n10\r\n100\r\n", {9, 8, 10, 100}, SettingsBox::None},
        ReadCase{"TrailingSpace", "9 \r\n8\r\n10\r\n100\r\n", {9, 8, 10, 100}, SettingsBox::None},
        ReadCase{"TabsAround", "\t9\t\r\n8 \t\n  10\r\n100\t\n", {9, 8, 10, 100}, SettingsBox::None},
        ReadCase{"BlankInsideAValue", "9\r\n1 2\r\n10\r\n100\r\n", {9, 0, 0, 0}, SettingsBox::Alert},
        ReadCase{"SignsAndHexadecimal", "+9\r\n$1F\r\n-100\r\n0x1F\r\n", {9, 31, -100, 31}, SettingsBox::None},
        ReadCase{"OtherHexadecimalForms", "X10\r\n0X0c\r\n$FFFFFFFF\r\nx7f\r\n", {16, 12, -1, 127}, SettingsBox::None},
        ReadCase{"NoRangeChecks", "0\r\n13\r\n-5\r\n0\r\n", {0, 13, -5, 0}, SettingsBox::None},
        ReadCase{"DecimalOverflow", "9\r\n2147483648\r\n10\r\n100\r\n", {9, 0, 0, 0}, SettingsBox::Alert},
        ReadCase{"HexadecimalOverflow", "9\r\n8\r\n10\r\n$100000000\r\n", {9, 8, 10, 0}, SettingsBox::Alert},
        ReadCase{"SignBeforeHexadecimal", "-$1F\r\n8\r\n10\r\n100\r\n", {0, 0, 0, 0}, SettingsBox::Alert}),
    [](const testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

}  // namespace
