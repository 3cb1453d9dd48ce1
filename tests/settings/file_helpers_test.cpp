// Integer conversion and the file helpers that the settings file relies on.
#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <sys/stat.h>

#include "ScratchFolder.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win32/WinFile.h"

namespace fs = std::filesystem;

namespace {

// Checks integer parsing and the file calls against real files in a scratch directory. A table of
// texts goes through both TryStrToInt and the throwing StrToInt, and each text, spelt out, also
// names its test. The file tests share a fixture with a new directory per test. The lock tests
// extend it with a replacement lock function, installed through a process-wide hook that has to be
// cleared again after each of them.
struct ConversionCase {
    const char* text;
    bool valid;
    int value;
};

// The text spelt out in letters and digits, as a test name may hold them:
// "  $ff" is "SpaceSpaceDollarff", a byte outside them its hexadecimal code.
std::string SpeltOut(const std::string& text) {
    // Test names may not hold these characters and must differ from each other, so \"9\" and \"
    // 9\" need distinct spellings rather than dropped spaces.
    static const std::map<char, std::string> words = {{' ', "Space"}, {'\t', "Tab"},   {'\r', "Cr"},  {'+', "Plus"},
                                                      {'-', "Minus"}, {'$', "Dollar"}, {'.', "Point"}};
    if (text.empty())
        return "Empty";
    std::string spelt;
    for (const char c : text) {
        // The cast is needed because isalnum is undefined for negative values, which bytes such as
        // 0xEF become where char is signed.
        if (std::isalnum(static_cast<unsigned char>(c))) {
            spelt += c;
        } else if (const auto word = words.find(c); word != words.end()) {
            spelt += word->second;
        } else {
            static const char hex[] = "0123456789ABCDEF";
            const auto byte = static_cast<unsigned char>(c);
            // The high half of the byte comes first: 0xEF gives \"ByteEF\", so the row with a byte
            // order mark is named ByteEFByteBBByteBF9.
            spelt += std::string("Byte") + hex[byte >> 4] + hex[byte & 0xF];
        }
    }
    return spelt;
}

// GoogleTest finds this overload by the argument's type and uses it in failure messages, where raw
// control characters would be hard to read.
void PrintTo(const ConversionCase& c, std::ostream* os) { *os << SpeltOut(c.text); }

class StrToIntTest : public testing::TestWithParam<ConversionCase> {};

TEST_P(StrToIntTest, AcceptsExactlyTheIntegerSyntax) {
    const ConversionCase& c = GetParam();
    // A start value that no row expects, so an untouched target can be told from a converted one.
    int value = 12345;
    EXPECT_EQ(TryStrToInt(c.text, value), c.valid);
    if (c.valid) {
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(StrToInt(c.text), c.value);
    } else {
        EXPECT_EQ(value, 12345) << "a failed conversion leaves the target alone";
        EXPECT_THROW(StrToInt(c.text), EConvertError);
    }
}

// Leading spaces are skipped, but a tab or anything after the number is refused, and a sign goes
// with decimal digits only. Decimal text must fit a signed int, so 2147483648 fails. Hexadecimal
// text may fill all 32 bits and is taken as a bit pattern: $FFFFFFFF is -1 and $80000000 is
// INT_MIN, while $100000000 needs a 33rd bit and fails. Leading zeros do not count towards the
// size.
INSTANTIATE_TEST_SUITE_P(
    Syntax, StrToIntTest,
    testing::Values(ConversionCase{"9", true, 9}, ConversionCase{"   9", true, 9}, ConversionCase{"+9", true, 9},
                    ConversionCase{"-9", true, -9}, ConversionCase{"-0", true, 0}, ConversionCase{"007", true, 7},
                    ConversionCase{"2147483647", true, INT_MAX}, ConversionCase{"-2147483648", true, INT_MIN},
                    ConversionCase{"000000000002147483647", true, INT_MAX}, ConversionCase{"$1F", true, 31},
                    ConversionCase{"0x1F", true, 31}, ConversionCase{"0X1f", true, 31}, ConversionCase{"x1F", true, 31},
                    ConversionCase{"X1F", true, 31}, ConversionCase{"  $ff", true, 255},
                    ConversionCase{"$FFFFFFFF", true, -1}, ConversionCase{"$80000000", true, INT_MIN},
                    ConversionCase{"$0000000001", true, 1}, ConversionCase{"", false, 0},
                    ConversionCase{"   ", false, 0}, ConversionCase{"9 ", false, 0}, ConversionCase{"\t9", false, 0},
                    ConversionCase{"9\r", false, 0}, ConversionCase{"9.0", false, 0}, ConversionCase{"+", false, 0},
                    ConversionCase{"- 9", false, 0}, ConversionCase{"+-9", false, 0},
                    ConversionCase{"2147483648", false, 0}, ConversionCase{"-2147483649", false, 0},
                    ConversionCase{"99999999999999999999", false, 0}, ConversionCase{"$100000000", false, 0},
                    ConversionCase{"-$1F", false, 0}, ConversionCase{"+0x1F", false, 0}, ConversionCase{"$", false, 0},
                    ConversionCase{"0x", false, 0}, ConversionCase{"00x1", false, 0}, ConversionCase{"$1G", false, 0},
                    ConversionCase{"$ 1", false, 0}, ConversionCase{"1e3", false, 0}, ConversionCase{"abc", false, 0},
                    ConversionCase{"\xEF\xBB\xBF"
                                   "9",
                                   false, 0}),
    [](const testing::TestParamInfo<ConversionCase>& info) { return SpeltOut(info.param.text); });

TEST(IntToStrTest, WritesDecimalText) {
    EXPECT_EQ(IntToStr(100), "100");
    EXPECT_EQ(IntToStr(0), "0");
    // INT_MIN has no positive counterpart in an int, so a conversion that first negates the number
    // would go wrong here.
    EXPECT_EQ(IntToStr(INT_MIN), "-2147483648");
}

// A fresh directory, and the working directory put back afterwards.
class FileHelpersTest : public testing::Test {
protected:
    // Must stay above dir_, which is initialised from it: members are built in the order of
    // declaration.
    ScratchFolder scratch_{"krx45d-helpers"};
    const fs::path dir_ = scratch_.Path();
};

TEST_F(FileHelpersTest, GetCurrentDirNamesTheWorkingDirectoryWithoutTrailingSeparator) {
    fs::current_path(dir_);
    // The scratch path may lead through a symbolic link, while the system reports the resolved
    // directory, so the expected path is resolved too.
    EXPECT_EQ(GetCurrentDir(), fs::canonical(dir_).string());
    // The root is the exception to the rule about the trailing separator, because the separator is
    // its whole name.
    fs::current_path("/");
    EXPECT_EQ(GetCurrentDir(), "/");
}

TEST_F(FileHelpersTest, GetCurrentDirOfARemovedDirectoryStillLeadsThere) {
    fs::current_path(dir_);
    // The directory is empty, so it can be removed while it is the working directory. After that
    // no path leads to it and \".\" is the one name that still refers to it.
    fs::remove(dir_);
    EXPECT_EQ(GetCurrentDir(), ".");
}

TEST_F(FileHelpersTest, FileOpenReadsSizesAndHoldsTheFileAlone) {
    const AnsiString path = (dir_ / "data").string();
    // The length is given because the content holds zero bytes; they show that size and reading do
    // not stop at the first one.
    const std::string content("ab\0cd\0e", 7);
    std::ofstream(path, std::ios::binary) << content;

    const int handle = FileOpen(path, fmOpenRead);
    ASSERT_GE(handle, 0);
    // Both opens come from this process, so the lock has to tell two handles apart and not merely
    // two processes.
    EXPECT_EQ(FileOpen(path, fmOpenRead), -1) << "a second opener is refused";
    // The last argument is the origin: 2 counts from the end, 0 from the start and 1 from the
    // current position. That gives 7, then 1, then 1 + 1 = 2; an origin of 3 is refused.
    EXPECT_EQ(FileSeek(handle, 0, 2), 7);
    EXPECT_EQ(FileSeek(handle, 1, 0), 1);
    EXPECT_EQ(FileSeek(handle, 1, 1), 2);
    EXPECT_EQ(FileSeek(handle, 0, 3), -1);
    // Back to the start, because the seeks above left the position at 2 and the read below expects
    // all 7 bytes.
    EXPECT_EQ(FileSeek(handle, 0, 0), 0);
    char buffer[16] = {};
    EXPECT_EQ(FileRead(handle, buffer, sizeof buffer), 7) << "a read returns what is there";
    EXPECT_EQ(std::string(buffer, 7), content);
    // At the end of the file a read gives 0, which is distinct from an error.
    EXPECT_EQ(FileRead(handle, buffer, sizeof buffer), 0);
    FileClose(handle);

    const int again = FileOpen(path, fmOpenRead);
    EXPECT_GE(again, 0) << "closing releases the file";
    FileClose(again);
}

// One way for the lock call to fail: the errno it leaves behind, and whether FileOpen must still
// hand out a handle.
struct LockCase {
    const char* name;
    int error;
    bool opens;
};

void PrintTo(const LockCase& c, std::ostream* os) { *os << c.name; }

class FileLockTest : public FileHelpersTest, public testing::WithParamInterface<LockCase> {
protected:
    // The hook outlives the test object. Cleared here, it is also removed after a failed test and
    // cannot affect later opens.
    void TearDown() override { SetFileLockForTesting(nullptr); }
};

// The hook takes a plain function, which cannot capture anything, so the test passes the wanted
// errno through this variable and sets it before the open.
int LockError = 0;
int FailingLock(int, int) {
    errno = LockError;
    return -1;
}

// Only a lock held by another opener refuses the file: a file system that
// cannot lock (an NFS home without a lock service) still gives the settings.
TEST_P(FileLockTest, OnlyALockHeldElsewhereRefusesTheFile) {
    const AnsiString path = (dir_ / "Init.ini").string();
    std::ofstream(path) << "9";
    LockError = GetParam().error;
    SetFileLockForTesting(FailingLock);
    const int handle = FileOpen(path, fmOpenRead);
    EXPECT_EQ(handle >= 0, GetParam().opens);
    if (handle >= 0)
        FileClose(handle);
}

INSTANTIATE_TEST_SUITE_P(Errors, FileLockTest,
                         testing::Values(LockCase{"HeldByAnotherOpener", EWOULDBLOCK, false},
                                         LockCase{"NoLockService", ENOLCK, true},
                                         LockCase{"LockingNotSupported", EOPNOTSUPP, true},
                                         LockCase{"InvalidForTheFileSystem", EINVAL, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileHelpersTest, FileOpenRefusesAllButPlainFilesWithoutWaiting) {
    // Opening a pipe for reading normally blocks until a writer comes, so a FileOpen that waits
    // would hang this test instead of failing it.
    ASSERT_EQ(mkfifo((dir_ / "pipe").c_str(), 0600), 0);
    EXPECT_EQ(FileOpen((dir_ / "missing").string(), fmOpenRead), -1);
    // A directory and a device can both be opened for reading by the system, so the refusal has to
    // come from a look at the file type.
    EXPECT_EQ(FileOpen(dir_.string(), fmOpenRead), -1);
    EXPECT_EQ(FileOpen("/dev/null", fmOpenRead), -1);
    EXPECT_EQ(FileOpen((dir_ / "pipe").string(), fmOpenRead), -1) << "a pipe without a writer";
}

TEST_F(FileHelpersTest, FindFirstFileAReportsAnyEntryAtThePath) {
    WIN32_FIND_DATAA found{};
    // The doubled slash counts as one separator. Once the file exists the same path must find it,
    // and cFileName holds just the last part.
    EXPECT_EQ(FindFirstFileA((dir_.string() + "//Init.ini").c_str(), &found), INVALID_HANDLE_VALUE);

    std::ofstream(dir_ / "Init.ini") << "9";
    HANDLE search = FindFirstFileA((dir_.string() + "//Init.ini").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(found.cFileName, "Init.ini");
    EXPECT_EQ(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_EQ(FindClose(search), TRUE);

    fs::create_directory(dir_ / "Folder");
    // Searching for a directory by its own path reports the directory itself, not its contents,
    // and marks it by the attribute bit.
    search = FindFirstFileA((dir_ / "Folder").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(found.cFileName, "Folder");
    EXPECT_NE(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_EQ(FindClose(search), TRUE);
}

}  // namespace
