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
#include <string>
#include <vector>

#include "DisplayMenu.h"
#include "Readout.h"
#include "ScreenPlaces.h"
#include "SimulatedMeter.h"
#include "StatusText.h"
#include "TextFile.h"
#include "WholeProgram.h"

namespace {

namespace fs = std::filesystem;

// The digits drawn at full brightness, or at a third of it.
enum class Brightness { Live, Dimmed, Neither };

Brightness DigitBrightness(const QImage& window) {
    const int bright =
        e2e::CountPixels(window, e2e::DigitsArea, [](const QColor& c) { return c.red() > 200 && c.green() < 80; });
    const int dim = e2e::CountPixels(window, e2e::DigitsArea, [](const QColor& c) {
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
    // A meter on the port at the rate, answering 654.
    void StartMeter(const std::string& port, int baud) {
        meter_ = &program_.StartMeter(port, {"--baud", std::to_string(baud), "--values", "654"});
        ASSERT_TRUE(meter_->Ready());
    }

    // The program with this Init.ini (none when empty), up to its first reading.
    void StartProgram(const std::string& settings) {
        if (!settings.empty())
            program_.WriteSettings(settings);
        ASSERT_TRUE(program_.StartAndWaitForWindow()) << "no main window; standard error: " << program_.Errors();
        ASSERT_TRUE(program_.WaitForReadout("65.4"))
            << "the first reading never appeared; shown: " << program_.Readout();
    }

    // The meter answers the value until the program has taken it.
    void Answer(int value) { ASSERT_TRUE(meter_->Answer(value, StateWaitMs)); }

    void EndWithPowerSymbol() { EXPECT_EQ(program_.EndWithPowerSymbol(), std::optional<int>(0)); }

    WholeProgram program_;
    SimulatedMeter* meter_ = nullptr;
};

// 65.4, 90.0, 500.0, 70.0, 120.0 with maximum hold on: 500.0 cannot be
// shown, so it takes no part, and 120 becomes the maximum.
TEST_F(TruthTest, MaximumHoldGoesOnPastAReadingTheDigitsCannotShow) {
    StartMeter("COM9", 19200);
    StartProgram("");
    ASSERT_TRUE(e2e::ChooseDisplayRow(program_, 4));  // "显示测量最大值"
    for (int value : {900, 5000, 700}) {
        SCOPED_TRACE(value);
        Answer(value);
    }
    EXPECT_TRUE(program_.WaitForScreen([](const QImage& s) { return e2e::ReadReadout(s) == "90.0"; }));
    Answer(1200);
    EXPECT_TRUE(program_.WaitForScreen([](const QImage& s) { return e2e::ReadReadout(s) == "120"; }))
        << "shown: " << program_.Readout();
    EXPECT_EQ(DigitBrightness(program_.Shot()), Brightness::Live);
    EndWithPowerSymbol();
}

// A meter that keeps answering 12.0 dB: the digits keep 65.4 but dimmed, for
// as long as it says so; a reading back in range is live at once.
TEST_F(TruthTest, AReadingOutsideTheRangeDimsTheDigitsUntilOneInsideComes) {
    StartMeter("COM9", 19200);
    StartProgram("");
    ASSERT_EQ(DigitBrightness(program_.Shot()), Brightness::Live);
    for (int value : {120, 65535}) {
        SCOPED_TRACE(value);
        Answer(value);
        EXPECT_TRUE(
            program_.WaitForScreen([](const QImage& s) { return DigitBrightness(s) == Brightness::Dimmed; }, 2000))
            << "the digits stayed live";
        EXPECT_EQ(program_.Readout(), "65.4");
        Answer(700);
        EXPECT_TRUE(program_.WaitForScreen(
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
    const QImage shot = program_.Shot();
    EXPECT_EQ(e2e::BestMatchingText(shot, e2e::PortLabel, PortCaptions()), c.portCaption);
    EXPECT_EQ(e2e::BestMatchingText(shot, e2e::BaudLabel, BaudCaptions), c.baudCaption);
    EXPECT_FALSE(program_.Session().FindWindow("Alert", 500).has_value()) << "a settings box came up";
    EXPECT_EQ(program_.ProgramErrors(), c.errors);
    EXPECT_EQ(FileText(program_.Work() / "Init.ini"), c.settings);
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
