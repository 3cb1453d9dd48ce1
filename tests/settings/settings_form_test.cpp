// The settings file and the port and baud tables on a real main form.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ScratchForm.h"
#include "app/F_main.h"
#include "platform/vcl/SysUtils.h"

namespace fs = std::filesystem;

namespace {

// Runs the real main form against an Init.ini in a scratch working directory and checks its four
// settings, the file, the serial port, the labels and the boxes shown. Some tests write the file
// first, so that start-up reads it; others create the form, change the file and load again through
// LoadFresh. Loading and ApplySerialSettings work on the global Form_main, so the form must exist
// before either is called. The default file holds port 9, baud index 8, station 10 and cycle 100,
// one per line with CR LF.
const AnsiString DefaultBytes("9\r\n8\r\n10\r\n100\r\n", 15);
const AnsiString EmptyText = "文件为空!";
// Compared character by character, including the two spaces before \"file\".
const AnsiString AlertText = "Can't perform one of the  file read operation";

// Binary mode keeps CR LF as it is, so the line ends are part of each comparison. A file that
// cannot be opened reads as no bytes.
AnsiString FileBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The temporary stream is closed at the end of the statement, so the bytes are in the file before
// the caller loads it.
void WriteBytes(const fs::path& path, const AnsiString& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Runs in a fresh working directory and answers every box with OK, keeping
// what it showed. The form is created by the test that needs it.
class SettingsFormTest : public testing::Test {
protected:
    void CreateForm() {
        scratch_.Create();
        ASSERT_NE(Form_main, nullptr);
    }

    // Loads again with every setting back at its start value of 0.
    void LoadFresh() {
        // Start-up may have shown boxes of its own; clearing them leaves just those of the load
        // that follows.
        boxes_.clear();
        // Creating the form has already filled the fields. Zeroing them shows which ones this load
        // really set, since a line that is not read leaves its 0.
        Form_main->FPortNo = Form_main->FBaudIndex = Form_main->FStationID = Form_main->FCycle = 0;
        LoadSettings();
    }

    // In the order of the file's lines, so an expected array reads like the file.
    std::array<int, 4> Fields() const {
        return {Form_main->FPortNo, Form_main->FBaudIndex, Form_main->FStationID, Form_main->FCycle};
    }

    fs::path IniPath() const { return workDir_ / "Init.ini"; }

    ScratchForm scratch_{"krx45d-settings"};
    // Refers to the list that scratch_ owns, so scratch_ has to be declared first, and clearing
    // boxes_ clears the recorded boxes themselves.
    std::vector<TDialogRequest>& boxes_ = scratch_.Boxes();
    const fs::path workDir_ = scratch_.Folder().Path();
};

// Exactly one box is allowed, so a load that alerts twice or adds the message about an empty file
// fails as well.
void ExpectAlert(const std::vector<TDialogRequest>& boxes) {
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, TDialogKind::MessageBox);
    EXPECT_EQ(boxes[0].caption, "Alert");
    EXPECT_EQ(boxes[0].text, AlertText);
    EXPECT_EQ(boxes[0].buttons, (std::vector<AnsiString>{"OK", "Cancel"}));
}

// What a load is expected to show: nothing, the plain message about an empty file, or the alert
// for a file that could not be read properly.
enum class Box { None, Empty, Alert };

struct FileCase {
    const char* name;
    std::optional<AnsiString> bytes;  // nothing: no Init.ini
    std::array<int, 4> fields;
    Box shown;
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

// A few files from the form's start to its fields and boxes; the reader's
// rows for every kind of content are settings_text_test.cpp's.
class SettingsFileTest : public SettingsFormTest, public testing::WithParamInterface<FileCase> {};

TEST_P(SettingsFileTest, ReadsTheFieldsAndShowsTheBox) {
    const FileCase& c = GetParam();
    CreateForm();
    // Creating the form has written a default Init.ini, which has to go first; otherwise the case
    // without a file would find that one.
    fs::remove(IniPath());
    if (c.bytes)
        WriteBytes(IniPath(), *c.bytes);

    LoadFresh();

    EXPECT_EQ(Fields(), c.fields);
    EXPECT_EQ(FileBytes(IniPath()), c.bytes.value_or(DefaultBytes)) << "only a missing file is written";
    switch (c.shown) {
    case Box::None: EXPECT_TRUE(boxes_.empty()); break;
    case Box::Empty:
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_EQ(boxes_[0].kind, TDialogKind::Message);
        EXPECT_EQ(boxes_[0].text, EmptyText);
        EXPECT_EQ(boxes_[0].buttons, std::vector<AnsiString>{"OK"});
        break;
    case Box::Alert: ExpectAlert(boxes_); break;
    }
}

// A missing file and one of zero bytes are different cases: the first is written with the
// defaults, the second is left as it is and reported. Lines read before a fault keep their effect,
// so three lines give 9, 8 and 10 while the cycle stays 0. Values follow the integer syntax, so
// $1F and 0x1F both give 31, and -100 is accepted as a station.
INSTANTIATE_TEST_SUITE_P(
    Contents, SettingsFileTest,
    testing::Values(FileCase{"Missing", std::nullopt, {9, 8, 10, 100}, Box::None},
                    FileCase{"ZeroBytes", "", {0, 0, 0, 0}, Box::Empty},
                    FileCase{"ThreeLines", "9\r\n8\r\n10\r\n", {9, 8, 10, 0}, Box::Alert},
                    FileCase{"SignsAndHexadecimal", "+9\r\n$1F\r\n-100\r\n0x1F\r\n", {9, 31, -100, 31}, Box::None}),
    [](const testing::TestParamInfo<FileCase>& info) { return info.param.name; });

TEST_F(SettingsFormTest, StartUpWithoutInitIniWritesTheDefaultsAndAppliesThem) {
    CreateForm();
    EXPECT_EQ(FileBytes(IniPath()), DefaultBytes);
    EXPECT_EQ(Fields(), (std::array<int, 4>{9, 8, 10, 100}));
    // Port 9 is taken by number, while 8 is an index into the baud table and stands for 19200.
    EXPECT_EQ(Form_main->Comm1->CommPort(), pnCOM9);
    EXPECT_EQ(Form_main->Comm1->BaudRate(), 19200);
    EXPECT_EQ(Form_main->Label_comport->Caption(), "COM9 ");
    EXPECT_EQ(Form_main->Label_baudrate->Caption(), "19200");
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(SettingsFormTest, ADirectoryNamedInitIniIsNotReplacedButAlerts) {
    CreateForm();
    fs::remove(IniPath());
    // The path exists but cannot be read as a file. It must therefore not count as missing, which
    // would start an attempt to write the defaults there.
    fs::create_directory(IniPath());
    LoadFresh();
    EXPECT_TRUE(fs::is_directory(IniPath()));
    EXPECT_EQ(Fields(), (std::array<int, 4>{0, 0, 0, 0}));
    ExpectAlert(boxes_);
}

TEST_F(SettingsFormTest, AFileHeldOpenByAnotherOpenerAlerts) {
    CreateForm();
    // Holds the file through the same helper the settings use, whose lock refuses a second opener
    // even inside one process.
    const int held = FileOpen(IniPath().string(), fmOpenRead);
    ASSERT_GE(held, 0);
    LoadFresh();
    // Released as soon as the load is over, ahead of the checks.
    FileClose(held);
    EXPECT_EQ(Fields(), (std::array<int, 4>{0, 0, 0, 0}));
    ExpectAlert(boxes_);
}

TEST_F(SettingsFormTest, AFileThatCannotBeCreatedEndsStartUpWithAnErrorNamingIt) {
    fs::remove(workDir_);  // the working directory is gone: nothing can be created in it
    try {
        // Called directly rather than through the fixture's CreateForm, which asserts that a form
        // results; here the exception has to reach the test.
        Application->CreateForm(Form_main);
        FAIL() << "start-up went on without a settings file";
    } catch (const EFCreateError& error) {
        EXPECT_NE(error.Message.find("Init.ini"), AnsiString::npos) << error.Message;
    }
    // An exception during creation must not leave the global pointing at a half-built form.
    EXPECT_EQ(Form_main, nullptr);
    EXPECT_TRUE(boxes_.empty()) << "the error is left to the entry point to show";
}

// Restricts the size of files this process writes while it lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limited = previous_;
        // Only the soft limit is lowered. An unprivileged process may raise it again up to the
        // hard limit, but could not restore a lowered hard limit.
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    // The limit applies to the whole process, including later tests and their output, so it is
    // lifted in the destructor, which also runs when an exception leaves the block.
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &previous_); }

private:
    rlimit previous_{};
};

// A full disk or a file size limit must not leave a partial Init.ini that
// every later start reads as empty; the message names the file as it is.
TEST_F(SettingsFormTest, AFailedFirstWriteLeavesNothingBehindAndTheNextStartWritesTheDefaults) {
    try {
        // The defaults take 15 bytes, so a limit of 4 lets a write begin but not finish;
        // \"9\\r\\n8\" could be left behind. The object lives inside the try block, so the limit
        // is gone before the handler and the second start run.
        FileSizeLimit limit(4);
        Application->CreateForm(Form_main);
        ADD_FAILURE() << "the form came up without its settings file";
    } catch (const EFCreateError& error) {
        // The ending is the system's text for EFBIG, the error of a write beyond the limit. It
        // arrives as an error only if SIGXFSZ, which such a write also raises, does not end the
        // process.
        EXPECT_EQ(error.Message, "Cannot create file \"" + IniPath().string() + "\". File too large");
    }
    EXPECT_EQ(Form_main, nullptr);
    // Looks at the whole directory and not just at Init.ini, so a leftover under another name
    // fails too.
    EXPECT_TRUE(fs::is_empty(workDir_));

    CreateForm();
    EXPECT_EQ(FileBytes(IniPath()), DefaultBytes);
    EXPECT_EQ(Fields(), (std::array<int, 4>{9, 8, 10, 100}));
    EXPECT_TRUE(boxes_.empty());
}

// Only the lines the settings use are kept, however long the file.
TEST_F(SettingsFormTest, AHugeFileKeepsOnlyTheLinesTheSettingsUse) {
    AnsiString bytes = "7\r\n6\r\n10\r\n250\r\n";
    for (int line = 0; line < 200000; ++line)
        bytes += "padding\r\n";
    // Written before the form exists, so it is start-up itself that has to cope with about 1.8
    // megabytes.
    WriteBytes(IniPath(), bytes);
    CreateForm();
    EXPECT_EQ(Fields(), (std::array<int, 4>{7, 6, 10, 250}));
    // The memo holds the lines that were kept: four, although the file has 200004.
    EXPECT_EQ(Form_main->Memo1->Lines().Count(), 4);
    EXPECT_TRUE(boxes_.empty());
}

// A file's content with the cycle and the exact lines on standard error that start-up must produce
// from it.
struct ValueCase {
    const char* name;
    AnsiString bytes;
    int cycle;  // the cycle in use afterwards
    std::vector<std::string> errors;
};

void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.name; }

class SettingValuesTest : public SettingsFormTest, public testing::WithParamInterface<ValueCase> {};

// Values the program cannot use get one line each on standard error; only
// values that came from the file are looked at.
TEST_P(SettingValuesTest, ReportsEachUnusableValueWithWhatIsUsedInstead) {
    const ValueCase& c = GetParam();
    WriteBytes(IniPath(), c.bytes);
    // Has to begin before the form is created, because start-up is what reads the file and writes
    // the reports.
    testing::internal::CaptureStderr();
    CreateForm();
    // The toolkit may add notices of its own.
    std::istringstream errors(testing::internal::GetCapturedStderr());
    std::vector<std::string> own;
    // Searching backwards from position 0 can match only at the start of the line, so this keeps
    // the lines that begin with the program's prefix.
    for (std::string line; std::getline(errors, line);)
        if (line.rfind("krx45d: ", 0) == 0)
            own.push_back(line);
    // Comparing the whole list also checks the order of the reports and that there are no others.
    EXPECT_EQ(own, c.errors);
    EXPECT_EQ(Form_main->FCycle, c.cycle);
}

INSTANTIATE_TEST_SUITE_P(
    Values, SettingValuesTest,
    testing::Values(
        ValueCase{"InsideTheTables", "16\r\n0\r\n-3\r\n0\r\n", 0, {}},
        ValueCase{"PortAboveTheTable",
                  "17\r\n8\r\n10\r\n100\r\n",
                  100,
                  {"krx45d: Init.ini line 1: port 17 is not one of 1 to 16; using COM1 instead"}},
        ValueCase{"PortZeroAndBaudIndexAbove",
                  "0\r\n13\r\n10\r\n100\r\n",
                  100,
                  {"krx45d: Init.ini line 1: port 0 is not one of 1 to 16; using COM1 instead",
                   "krx45d: Init.ini line 2: baud index 13 is not one of 0 to 12; using 115200 baud instead"}},
        ValueCase{"NegativeBaudIndexAndCycle",
                  "9\r\n-1\r\n10\r\n-1\r\n",
                  100,
                  {"krx45d: Init.ini line 2: baud index -1 is not one of 0 to 12; using 115200 baud instead",
                   "krx45d: Init.ini line 4: poll cycle -1 ms is negative; using 100 ms instead"}},
        ValueCase{"LinesAfterAFaultyOneAreNotLookedAt", "9\r\nab\r\n10\r\n-1\r\n", 0, {}},
        ValueCase{"AnEmptyFileGivesNoLine", "", 0, {}}),
    [](const testing::TestParamInfo<ValueCase>& info) { return info.param.name; });

// The two settings put into the form, followed by the port, the rate and the captions they must
// lead to.
struct SerialCase {
    int portNo;
    int baudIndex;
    TComPortNumber port;
    const char* portCaption;
    TBaudRate rate;
    const char* rateCaption;
};

void PrintTo(const SerialCase& c, std::ostream* os) { *os << "port " << c.portNo << ", baud index " << c.baudIndex; }

class SerialSettingsTest : public SettingsFormTest, public testing::WithParamInterface<SerialCase> {};

// From the form's own start values, which settings outside both tables leave
// in place: port COM1 and 115200 baud, and the captions name them.
TEST_P(SerialSettingsTest, SetsPortAndRateWithTheirCaptionsOnlyInsideTheTables) {
    const SerialCase& c = GetParam();
    // Port 0 and baud index 13 are both outside their tables, so start-up leaves the form's own
    // values in place. The assertions below confirm that baseline, without which \"unchanged\"
    // could not be told from \"set\".
    WriteBytes(IniPath(), "0\r\n13\r\n10\r\n100\r\n");
    CreateForm();
    ASSERT_EQ(Form_main->Comm1->CommPort(), pnCOM1);
    ASSERT_EQ(Form_main->Comm1->BaudRate(), 115200);
    ASSERT_EQ(Form_main->Label_comport->Caption(), "COM1 ");
    ASSERT_EQ(Form_main->Label_baudrate->Caption(), "115200");

    // The fields are set directly, without a file or a load, so that only the step from settings
    // to port is tested.
    Form_main->FPortNo = c.portNo;
    Form_main->FBaudIndex = c.baudIndex;
    ApplySerialSettings();

    EXPECT_EQ(Form_main->Comm1->CommPort(), c.port);
    EXPECT_EQ(Form_main->Label_comport->Caption(), c.portCaption);
    EXPECT_EQ(Form_main->Comm1->BaudRate(), c.rate);
    EXPECT_EQ(Form_main->Label_baudrate->Caption(), c.rateCaption);
}

// The first sixteen rows cover ports 1 to 16 and baud indexes 0 to 12. The last four go outside
// and show that the two settings are judged separately: port -1 with index 11 still sets 57600
// baud on COM1, and port 12 with index 100 sets COM12 but keeps 115200. Port captions are five
// characters wide, so one-digit ports end in a space.
INSTANTIATE_TEST_SUITE_P(
    Tables, SerialSettingsTest,
    testing::Values(
        SerialCase{1, 0, pnCOM1, "COM1 ", 100, "100"}, SerialCase{2, 1, pnCOM2, "COM2 ", 300, "300"},
        SerialCase{3, 2, pnCOM3, "COM3 ", 600, "600"}, SerialCase{4, 3, pnCOM4, "COM4 ", 1200, "1200"},
        SerialCase{5, 4, pnCOM5, "COM5 ", 2400, "2400"}, SerialCase{6, 5, pnCOM6, "COM6 ", 4800, "4800"},
        SerialCase{7, 6, pnCOM7, "COM7 ", 9600, "9600"}, SerialCase{8, 7, pnCOM8, "COM8 ", 14400, "14400"},
        SerialCase{9, 8, pnCOM9, "COM9 ", 19200, "19200"}, SerialCase{10, 9, pnCOM10, "COM10", 38400, "38400"},
        SerialCase{11, 10, pnCOM11, "COM11", 56000, "56000"}, SerialCase{12, 11, pnCOM12, "COM12", 57600, "57600"},
        SerialCase{13, 12, pnCOM13, "COM13", 115200, "115200"}, SerialCase{14, 8, pnCOM14, "COM14", 19200, "19200"},
        SerialCase{15, 8, pnCOM15, "COM15", 19200, "19200"}, SerialCase{16, 8, pnCOM16, "COM16", 19200, "19200"},
        SerialCase{0, 13, pnCOM1, "COM1 ", 115200, "115200"}, SerialCase{17, -1, pnCOM1, "COM1 ", 115200, "115200"},
        SerialCase{-1, 11, pnCOM1, "COM1 ", 57600, "57600"}, SerialCase{12, 100, pnCOM12, "COM12", 115200, "115200"}),
    [](const testing::TestParamInfo<SerialCase>& info) {
        // A minus sign is not allowed in a test name, so port 17 with index -1 becomes
        // Port17BaudMinus1.
        const auto number = [](int value) { return (value < 0 ? "Minus" : "") + std::to_string(std::abs(value)); };
        return "Port" + number(info.param.portNo) + "Baud" + number(info.param.baudIndex);
    });

}  // namespace
