// What the window shows is what the meter says and what the program uses:
// maximum hold and brightness follow only readings the digits can show, and
// the status row names the port and rate really polled, whatever Init.ini
// holds and however an editor saved it.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Polling.h"
#include "Readout.h"
#include "ScratchFolder.h"
#include "SimulatedMeter.h"
#include "StatusText.h"
#include "TextFile.h"
#include "X11Session.h"

namespace {

namespace fs = std::filesystem;

constexpr int WaitMs = 10000;
constexpr int RowHeight = 16;
// Places in the window at its initial size, 910 x 524.
const QRect Digits(1, 56, 905, 400);
const QPoint PortLabel(735, 504);
const QPoint BaudLabel(775, 504);
const QPoint PowerSymbol(864 + 16, 8 + 16);
const QPoint Background(450, 300);
constexpr int DisplayMenuTop = 524 - 150;

// The digits drawn at full brightness, or at a third of it.
enum class Brightness { Live, Dimmed, Neither };

Brightness DigitBrightness(const QImage& window) {
    const int bright =
        e2e::CountPixels(window, Digits, [](const QColor& c) { return c.red() > 200 && c.green() < 80; });
    const int dim = e2e::CountPixels(window, Digits, [](const QColor& c) {
        return c.red() > 80 && c.red() < 135 && c.green() < 60 && c.blue() < 60;
    });
    if (bright > 1000)
        return Brightness::Live;
    return bright < 50 && dim > 1000 ? Brightness::Dimmed : Brightness::Neither;
}

std::vector<std::string> PortCaptions() {
    std::vector<std::string> captions;
    for (int port = 1; port <= 16; ++port)
        captions.push_back("COM" + std::to_string(port) + (port < 10 ? " " : ""));
    // The form's own caption, which the row showed for a port outside the table.
    captions.push_back("COM5");
    return captions;
}

const std::vector<std::string> BaudCaptions = {"100",   "300",   "600",   "1200",  "2400",  "4800",  "9600",
                                               "14400", "19200", "38400", "56000", "57600", "115200"};

class TruthTest : public ::testing::Test {
protected:
    fs::path Work() const { return root_ / "work"; }
    fs::path ConfigHome() const { return root_ / "config"; }
    fs::path ErrorFile() const { return root_ / "stderr.txt"; }

    // A meter on the port at the rate, answering 654.
    void StartMeter(const std::string& port, int baud) {
        meter_ = std::make_unique<SimulatedMeter>(
            ConfigHome(), root_ / "meter.log",
            std::vector<std::string>{"--port", port, "--baud", std::to_string(baud), "--values", "654"});
        ASSERT_TRUE(meter_->Ready());
    }

    // The program with this Init.ini (none when empty), up to its first reading.
    void StartProgram(const std::string& settings) {
        fs::create_directories(Work());
        if (!settings.empty())
            std::ofstream(Work() / "Init.ini", std::ios::binary) << settings;
        ChildStart start;
        start.command = {KRX45D_EXECUTABLE};
        start.workingDirectory = Work();
        start.setEnvironment["XDG_CONFIG_HOME"] = ConfigHome().string();
        start.standardError = ErrorFile();
        program_ = session_.Start(start);
        const std::optional<e2e::WindowInfo> window = session_.FindWindow("Form_main", 15000);
        ASSERT_TRUE(window.has_value()) << "no main window; standard error: " << FileText(ErrorFile());
        window_ = *window;
        ASSERT_TRUE(WaitForScreen([](const QImage& s) { return e2e::ReadReadout(s) == "65.4"; }))
            << "the first reading never appeared; shown: " << e2e::ReadReadout(Shot());
    }

    QImage Shot() { return session_.Screenshot(window_); }
    bool WaitForScreen(const std::function<bool(const QImage&)>& test, int timeoutMs = WaitMs) {
        return WaitUntil([&] { return test(Shot()); }, timeoutMs);
    }
    void ClickAt(QPoint at, e2e::MouseButton button) { session_.Click(window_.x + at.x(), window_.y + at.y(), button); }

    // The meter answers the value until the program has taken it: two
    // replies with it went out.
    void Answer(int value) {
        const std::optional<std::size_t> set = meter_->SetValue(value);
        ASSERT_TRUE(set.has_value());
        ASSERT_TRUE(meter_->WaitForReadings(*set + 1, value, 2, WaitMs).has_value());
    }

    void SwitchMaximumHoldOn() {
        ClickAt(Background, e2e::MouseButton::Right);
        const QPoint fourthRow(20, DisplayMenuTop + 4 * RowHeight);
        ASSERT_TRUE(WaitForScreen([&](const QImage& s) { return e2e::TextPixels(s, fourthRow) > 20; }))
            << "the display menu did not open";
        const int y = DisplayMenuTop + 4 * RowHeight + RowHeight / 2;
        session_.MoveMouse(window_.x + 40, window_.y + y - 4);
        ClickAt({40, y}, e2e::MouseButton::Left);
        ASSERT_TRUE(WaitForScreen([&](const QImage& s) { return e2e::TextPixels(s, fourthRow) == 0; }))
            << "the display menu stayed open";
    }

    std::vector<std::string> ProgramErrors() const {
        std::vector<std::string> own;
        std::ifstream file(ErrorFile());
        for (std::string line; std::getline(file, line);)
            if (line.rfind("krx45d: ", 0) == 0)
                own.push_back(line);
        return own;
    }

    void EndWithPowerSymbol() {
        ClickAt(PowerSymbol, e2e::MouseButton::Left);
        EXPECT_EQ(session_.WaitForExit(program_, WaitMs), std::optional<int>(0));
    }

    ScratchFolder scratch_{"krx45d-e2e-truth"};
    e2e::X11Session session_{1024, 768};
    const fs::path root_ = scratch_.Path();
    std::unique_ptr<SimulatedMeter> meter_;
    pid_t program_ = -1;
    e2e::WindowInfo window_;
};

// 65.4, 90.0, 500.0, 70.0, 120.0 with maximum hold on: 500.0 cannot be
// shown, so it takes no part, and 120 becomes the maximum.
TEST_F(TruthTest, MaximumHoldGoesOnPastAReadingTheDigitsCannotShow) {
    StartMeter("COM9", 19200);
    StartProgram("");
    SwitchMaximumHoldOn();
    for (int value : {900, 5000, 700}) {
        SCOPED_TRACE(value);
        Answer(value);
    }
    EXPECT_TRUE(WaitForScreen([](const QImage& s) { return e2e::ReadReadout(s) == "90.0"; }));
    Answer(1200);
    EXPECT_TRUE(WaitForScreen([](const QImage& s) { return e2e::ReadReadout(s) == "120"; }))
        << "shown: " << e2e::ReadReadout(Shot());
    EXPECT_EQ(DigitBrightness(Shot()), Brightness::Live);
    EndWithPowerSymbol();
}

// A meter that keeps answering 12.0 dB: the digits keep 65.4 but dimmed, for
// as long as it says so; a reading back in range is live at once.
TEST_F(TruthTest, AReadingOutsideTheRangeDimsTheDigitsUntilOneInsideComes) {
    StartMeter("COM9", 19200);
    StartProgram("");
    ASSERT_EQ(DigitBrightness(Shot()), Brightness::Live);
    for (int value : {120, 65535}) {
        SCOPED_TRACE(value);
        Answer(value);
        EXPECT_TRUE(WaitForScreen([](const QImage& s) { return DigitBrightness(s) == Brightness::Dimmed; }, 2000))
            << "the digits stayed live";
        EXPECT_EQ(e2e::ReadReadout(Shot()), "65.4");
        Answer(700);
        EXPECT_TRUE(WaitForScreen(
            [](const QImage& s) { return e2e::ReadReadout(s) == "70.0" && DigitBrightness(s) == Brightness::Live; },
            2000));
        Answer(654);
    }
    EndWithPowerSymbol();
}

struct SettingsCase {
    const char* name;
    std::string settings;
    std::string port;  // the meter's port and rate, which the program must poll
    int baud;
    std::string portCaption;
    std::string baudCaption;
    std::vector<std::string> errors;
};

void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.name; }

class SettingsTruthTest : public TruthTest, public ::testing::WithParamInterface<SettingsCase> {};

// Init.ini as nano, vi or a Windows editor saves it polls what it says with
// no box; values outside the tables are reported and the status row names
// what is polled instead. The file is left as it is.
TEST_P(SettingsTruthTest, PollsAndShowsThePortAndRateInUse) {
    const SettingsCase& c = GetParam();
    StartMeter(c.port, c.baud);
    StartProgram(c.settings);
    const QImage shot = Shot();
    EXPECT_EQ(e2e::BestMatchingText(shot, PortLabel, PortCaptions()), c.portCaption);
    EXPECT_EQ(e2e::BestMatchingText(shot, BaudLabel, BaudCaptions), c.baudCaption);
    EXPECT_FALSE(session_.FindWindow("Alert", 500).has_value()) << "a settings box came up";
    EXPECT_EQ(ProgramErrors(), c.errors);
    EXPECT_EQ(FileText(Work() / "Init.ini"), c.settings);
    // A negative cycle polls at the default cycle rather than never again.
    const std::size_t requests = meter_->Count("request");
    EXPECT_TRUE(meter_->WaitFor("request", requests + 3));
    EndWithPowerSymbol();
}

INSTANTIATE_TEST_SUITE_P(
    Files, SettingsTruthTest,
    ::testing::Values(
        SettingsCase{"LineFeeds", "9\n8\n10\n100\n", "COM9", 19200, "COM9 ", "19200", {}},
        SettingsCase{"ByteOrderMarkAndBlanks",
                     "\xEF\xBB\xBF"
                     "9 \r\n\t8\r\n10  \n100\t\n",
                     "COM9",
                     19200,
                     "COM9 ",
                     "19200",
                     {}},
        SettingsCase{"OutsideTheTables",
                     "17\n13\n10\n-1\n",
                     "COM1",
                     115200,
                     "COM1 ",
                     "115200",
                     {"krx45d: Init.ini line 1: port 17 is not one of 1 to 16; using COM1 instead",
                      "krx45d: Init.ini line 2: baud index 13 is not one of 0 to 12; using 115200 baud instead",
                      "krx45d: Init.ini line 4: poll cycle -1 ms is negative; using 100 ms instead"}},
        SettingsCase{"PortZeroAndNegativeBaudIndex",
                     "0\r\n-1\r\n10\r\n100\r\n",
                     "COM1",
                     115200,
                     "COM1 ",
                     "115200",
                     {"krx45d: Init.ini line 1: port 0 is not one of 1 to 16; using COM1 instead",
                      "krx45d: Init.ini line 2: baud index -1 is not one of 0 to 12; using 115200 baud instead"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
