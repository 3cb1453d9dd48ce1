// The whole program under Xvfb with simulated meters on pseudo-terminals: the
// readout is read back digit by digit from screenshots, the status row by
// comparing its labels with the captions they may show.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "DisplayMenu.h"
#include "Polling.h"
#include "Readout.h"
#include "ScreenPlaces.h"
#include "SimulatedMeter.h"
#include "StatusText.h"
#include "WholeProgram.h"
#include "X11Session.h"

namespace {

namespace fs = std::filesystem;
using e2e::BaudLabel;
using e2e::HoldLabel;
using e2e::PortLabel;

std::vector<std::string> PortCaptions() {
    std::vector<std::string> captions;
    for (int port = 1; port <= 16; ++port)
        captions.push_back("COM" + std::to_string(port) + (port < 10 ? " " : ""));
    return captions;
}

const std::vector<std::string> BaudCaptions = {"100",   "300",   "600",   "1200",  "2400",  "4800",  "9600",
                                               "14400", "19200", "38400", "56000", "57600", "115200"};

std::string FileBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// The program started in an empty working directory, so that it writes its
// default settings (COM9, 19200 baud, 100 ms cycle), with a meter answering
// 654 on COM9.
class WholeProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        com9_ = &program_.StartMeter("COM9", {"--values", "654"});
        ASSERT_TRUE(com9_->Ready());
        ASSERT_TRUE(program_.StartAndWaitForWindow());
        ASSERT_TRUE(WaitForReadout("65.4")) << "the first reading never appeared; shown: " << Readout();
    }

    SimulatedMeter* StartMeter(const std::string& port, int value) {
        return &program_.StartMeter(port, {"--values", std::to_string(value)});
    }

    QImage Shot() { return program_.Shot(); }
    std::string Readout() { return program_.Readout(); }
    bool WaitForScreen(const std::function<bool(const QImage&)>& test, int timeoutMs = StateWaitMs) {
        return program_.WaitForScreen(test, timeoutMs);
    }
    bool WaitForReadout(const std::string& expected, int timeoutMs = StateWaitMs) {
        return program_.WaitForReadout(expected, timeoutMs);
    }

    void ClickAt(QPoint at, e2e::MouseButton button) { program_.ClickAt(at, button); }

    WholeProgram program_;
    const fs::path root_ = program_.Root();
    SimulatedMeter* com9_ = nullptr;
};

TEST_F(WholeProgramTest, StartsFromDefaultSettingsAndPollsCOM9At19200) {
    EXPECT_EQ(FileBytes(root_ / "work" / "Init.ini"), "9\r\n8\r\n10\r\n100\r\n");
    const QImage shot = Shot();
    EXPECT_EQ(e2e::BestMatchingText(shot, PortLabel, PortCaptions()), "COM9 ");
    EXPECT_EQ(e2e::BestMatchingText(shot, BaudLabel, BaudCaptions), "19200");
    const std::vector<MeterEvent> events = com9_->Events();
    const auto request =
        std::find_if(events.begin(), events.end(), [](const MeterEvent& e) { return e.kind == "request"; });
    ASSERT_NE(request, events.end());
    EXPECT_EQ(request->bytes, (std::vector<int>{0x0A, 0x04, 0x00, 0x00, 0x00, 0x03, 0xB1, 0x70}));
}

// Each step: the meter's reply mode and reading, the length of the replies
// that mode gives, and what the digits show once the program has taken them.
struct ReplyStep {
    std::string mode;
    int value;
    std::size_t replyLength;
    std::string shown;
};

TEST_F(WholeProgramTest, ShowsEachReplyAsTheReadoutRulesSay) {
    // The readout's rules themselves are the display tests' table; these
    // steps carry each kind of reply through the port to the digits.
    const std::vector<ReplyStep> steps = {
        {"normal", 1005, 11, "100"},           {"normal", 800, 11, "80.0"},     {"normal", 65535, 11, "80.0"},
        {"partial 10", 555, 10, "80.0"},       {"exception 2", 555, 5, "80.0"}, {"badcrc", 555, 11, "80.0"},
        {"other-station 11", 555, 11, "80.0"}, {"normal", 555, 11, "55.5"},
    };
    for (const ReplyStep& step : steps) {
        SCOPED_TRACE(step.mode + " " + std::to_string(step.value));
        ASSERT_TRUE(com9_->SetMode(step.mode).has_value());
        const std::optional<std::size_t> set = com9_->SetValue(step.value);
        ASSERT_TRUE(set.has_value());
        // Two replies: the cycle that took the first has ended before the
        // second request went out.
        const std::optional<std::size_t> taken = com9_->WaitForReplies(*set + 1, step.replyLength, 2, StateWaitMs);
        ASSERT_TRUE(taken.has_value());
        EXPECT_TRUE(WaitForReadout(step.shown, 2000)) << "shown: " << Readout();
        // And it stays so with the next reply.
        ASSERT_TRUE(com9_->WaitForReplies(*taken + 1, step.replyLength, 1, StateWaitMs).has_value());
        EXPECT_EQ(Readout(), step.shown);
    }
}

TEST_F(WholeProgramTest, MaximumHoldFromTheDisplayMenuHoldsTheLargestReading) {
    ASSERT_EQ(e2e::TextPixels(Shot(), HoldLabel), 0);
    ASSERT_TRUE(e2e::ChooseDisplayRow(program_, 4));  // "显示测量最大值"
    const std::vector<std::string> heldTexts = {"65.4", "80.0", "60.0", "50.0"};
    const struct {
        int value;
        std::string digits;
        std::string label;
    } readings[] = {{800, "80.0", "80.0"}, {600, "80.0", "60.0"}, {500, "80.0", "50.0"}};
    for (const auto& reading : readings) {
        SCOPED_TRACE(reading.value);
        const std::optional<std::size_t> set = com9_->SetValue(reading.value);
        ASSERT_TRUE(set.has_value());
        ASSERT_TRUE(com9_->WaitForReadings(*set + 1, reading.value, 2, StateWaitMs).has_value());
        // The digits may already show the held value; the text beside them
        // is what this reading changes.
        EXPECT_TRUE(WaitForScreen(
            [&](const QImage& shot) {
                return e2e::ReadReadout(shot) == reading.digits &&
                       e2e::BestMatchingText(shot, HoldLabel, heldTexts) == reading.label;
            },
            2000))
            << "shown: " << Readout() << " beside " << e2e::BestMatchingText(Shot(), HoldLabel, heldTexts);
    }

    ASSERT_TRUE(e2e::ChooseDisplayRow(program_, 5));  // "显示正常测量值"
    EXPECT_TRUE(WaitForScreen([](const QImage& s) { return e2e::TextPixels(s, HoldLabel) == 0; }))
        << "the reading beside the digits stayed";
    EXPECT_TRUE(WaitForReadout("50.0")) << "shown: " << Readout();
}

TEST_F(WholeProgramTest, APortChosenInThePortMenuFeedsTheReadoutUntilThePowerPressEndsTheRun) {
    SimulatedMeter* com3 = StartMeter("COM3", 1234);
    ASSERT_TRUE(com3->Ready());
    ClickAt(PortLabel + QPoint(5, 6), e2e::MouseButton::Left);
    const QPoint thirdRow(PortLabel.x() + 5, e2e::PortMenuTop() + 2 * MenuRowHeight);
    ASSERT_TRUE(WaitForScreen([&](const QImage& s) { return e2e::TextPixels(s, thirdRow) > 20; }))
        << "the port menu did not open";
    program_.ChooseMenuRow({PortLabel.x() + 15, e2e::MenuRowMiddle(e2e::PortMenuTop(), 2)});  // "COM3"

    EXPECT_TRUE(WaitForScreen([](const QImage& shot) {
        return e2e::ReadReadout(shot) == "123" && e2e::BestMatchingText(shot, PortLabel, PortCaptions()) == "COM3 ";
    })) << "shown: "
        << Readout() << " on " << e2e::BestMatchingText(Shot(), PortLabel, PortCaptions());
    EXPECT_EQ(e2e::BestMatchingText(Shot(), BaudLabel, BaudCaptions), "19200");
    // COM9 is no longer polled.
    const std::size_t com9Seen = com9_->Events().size();
    ASSERT_TRUE(com3->WaitForReadings(com3->Events().size(), 1234, 3, StateWaitMs).has_value());
    const std::vector<MeterEvent> com9Later = com9_->Events();
    EXPECT_EQ(std::count_if(com9Later.begin() + static_cast<long>(com9Seen), com9Later.end(),
                            [](const MeterEvent& e) { return e.kind == "request"; }),
              0);

    program_.PressPower();
    EXPECT_EQ(program_.WaitForExit(), std::optional<int>(0));
    EXPECT_TRUE(program_.Session().WaitForNoWindow("Form_main", StateWaitMs));
}

}  // namespace
