// The poll cycle on a real form and a real TComm, against the simulated meter
// on a pseudo-terminal.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "BoxRecorder.h"
#include "ConfigHome.h"
#include "Pump.h"
#include "ScratchFolder.h"
#include "SimulatedMeter.h"
#include "app/Display.h"
#include "app/F_main.h"
#include "meter/MeterFrames.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/win32/WinTime.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr int MeterPort = 9;
constexpr int MissingPort = 16;
constexpr int Cycle = 250;
const char* const Request = "request 0A 04 00 00 00 03 B1 70";
// Reached only by a fault.
constexpr DWORD FaultBound = 5000;

class PollCycleTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_.Enter("work");
        configHome_.emplace(root_.Path() / "config");
    }

    void TearDown() override {
        delete Form_main;
        Form_main = nullptr;
        PollSuspended = 0;
        configHome_.reset();
    }

    void StartMeter(const std::vector<std::string>& arguments) {
        meter_ = std::make_unique<SimulatedMeter>(root_.Path() / "config", root_.Path() / "meter.log", arguments);
        ASSERT_TRUE(meter_->Ready());
    }

    void CreateForm(int port, int station, int cycle) {
        std::ofstream("Init.ini", std::ios::binary) << port << "\r\n8\r\n" << station << "\r\n" << cycle << "\r\n";
        Application->CreateForm(Form_main);
        ASSERT_NE(Form_main, nullptr);
    }

    TForm_main& Form() { return *Form_main; }
    SimulatedMeter& Meter() { return *meter_; }

    // Forgets what the readout shows, so that the next reading shows anew.
    void ClearReadout() {
        ForEachDigitControl(Form(), [](int, TImage* control) { control->SetVisible(false); });
        ShownDigit.fill(NoDigitShown);
    }

    // "65.4", or "___" when no reading is shown.
    static std::string Readout() {
        std::string text;
        for (int position = 1; position <= ReadoutPositions; ++position) {
            const int shown = ShownEntry(position);
            text += shown == NoDigitShown ? '_' : static_cast<char>('0' + DigitOfEntry(shown));
            if (shown != NoDigitShown && EntryShowsPoint(shown))
                text += '.';
        }
        return text;
    }

private:
    ScratchFolder root_{"krx45d-poll"};
    std::optional<ConfigHome> configHome_;
    BoxRecorder boxRecorder_;
    std::unique_ptr<SimulatedMeter> meter_;

protected:
    std::vector<TDialogRequest>& boxes_ = boxRecorder_.boxes;
};

// A timer of the test that acts once, when it fires inside the cycle's wait.
// Set up just before a cycle, a one-shot of 1 ms has expired by the time the
// cycle's wait dispatches its first message, and so runs inside the wait
// however slow the machine.
class OneShot {
public:
    OneShot(unsigned interval, std::function<void()> action) : timer_(nullptr) {
        timer_.SetEnabled(false);
        timer_.SetInterval(interval);
        timer_.SetOnTimer([this, action](TObject*) {
            timer_.SetEnabled(false);
            action();
        });
        timer_.SetEnabled(true);
    }

private:
    TTimer timer_;
};

TEST_F(PollCycleTest, SendsTheFixedRequestWhateverTheStationAndRearmsWithTheCycle) {
    StartMeter({"--values", "654"});
    CreateForm(MeterPort, 3, Cycle);
    bool timerOffDuringWait = false;
    OneShot probe(1, [&] { timerOffDuringWait = !Form().Timer1->Enabled(); });

    Form().Timer1Timer(Form().Timer1);

    ASSERT_TRUE(Meter().WaitFor("reply ", 1));
    EXPECT_EQ(Meter().Events()[1].line, Request);
    EXPECT_EQ(RequestFrame, TBytes(MeterRequest.data(), 8));
    EXPECT_TRUE(timerOffDuringWait);
    EXPECT_TRUE(Form().Timer1->Enabled());
    EXPECT_EQ(Form().Timer1->Interval(), static_cast<unsigned>(Cycle));
    EXPECT_TRUE(boxes_.empty());
}

struct ReplyCase {
    const char* name;
    std::vector<std::string> meterArguments;
    int replyLength;
    const char* readout;
};

void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class ReplyTest : public PollCycleTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(ReplyTest, OnlyAnElevenByteReplyWithinTheWaitBecomesAReading) {
    std::vector<std::string> arguments = {"--values", "654"};
    arguments.insert(arguments.end(), GetParam().meterArguments.begin(), GetParam().meterArguments.end());
    StartMeter(arguments);
    CreateForm(MeterPort, 10, Cycle);
    ClearReadout();

    Form().Timer1Timer(Form().Timer1);

    EXPECT_EQ(ReplyFrame.Length(), GetParam().replyLength);
    EXPECT_EQ(Readout(), GetParam().readout);
    EXPECT_TRUE(Form().Timer1->Enabled());
}

INSTANTIATE_TEST_SUITE_P(Replies, ReplyTest,
                         ::testing::Values(ReplyCase{"Whole", {}, 11, "65.4"},
                                           ReplyCase{"TenBytes", {"--partial", "10"}, 10, "___"},
                                           ReplyCase{"TwelveBytes", {"--extra", "1"}, 12, "___"},
                                           ReplyCase{"Exception", {"--exception", "4"}, 5, "___"},
                                           ReplyCase{"LaterThanTheWait", {"--late", "400"}, 0, "___"},
                                           ReplyCase{"None", {"--silent"}, 0, "___"}),
                         [](const ::testing::TestParamInfo<ReplyCase>& info) { return info.param.name; });

struct HoldCase {
    const char* name;
    DWORD heldMs;  // how far the clock moves on while the cycle is held in its wait
    const char* readout;
};

void PrintTo(const HoldCase& c, std::ostream* os) { *os << c.name; }

class HeldWaitTest : public PollCycleTest, public ::testing::WithParamInterface<HoldCase> {
protected:
    void TearDown() override {
        SetTickCountOffsetForTesting(0);
        PollCycleTest::TearDown();
    }
};

// Once the reply is in, the cycle is held inside its wait, as a window drag
// holds it or as Ctrl+Z stops the whole program: the clock moves on, and the
// reply is read only afterwards. A short hold still shows it; a reply read
// half a minute late is the level of long ago and no answer to this cycle.
TEST_P(HeldWaitTest, AReplyReadFarPastItsWaitIsNoReading) {
    StartMeter({"--values", "654"});
    CreateForm(MeterPort, 10, Cycle);
    ClearReadout();
    bool replyWaited = false;
    OneShot hold(1, [&] {
        replyWaited = WaitUntil([&] { return Form().Comm1->ReadInDataCount() >= 11; }, FaultBound);
        SetTickCountOffsetForTesting(GetParam().heldMs);
    });

    Form().Timer1Timer(Form().Timer1);

    ASSERT_TRUE(replyWaited);
    EXPECT_EQ(Readout(), GetParam().readout);
    EXPECT_TRUE(Form().Timer1->Enabled());
}

INSTANTIATE_TEST_SUITE_P(Holds, HeldWaitTest,
                         ::testing::Values(HoldCase{"NotHeld", 0, "65.4"}, HoldCase{"HeldBriefly", 500, "65.4"},
                                           HoldCase{"StoppedForHalfAMinute", 30000, "___"}),
                         [](const ::testing::TestParamInfo<HoldCase>& info) { return info.param.name; });

TEST_F(PollCycleTest, LateBytesOfAnEarlierRequestAreDroppedBeforeTheNextOne) {
    StartMeter({"--values", "654", "--late", "300"});
    CreateForm(MeterPort, 10, Cycle);
    Form().Timer1Timer(Form().Timer1);
    ASSERT_TRUE(Meter().WaitFor("reply ", 1));
    ASSERT_TRUE(Meter().SetMode("silent").has_value());
    ClearReadout();

    Form().Timer1Timer(Form().Timer1);

    ASSERT_TRUE(Meter().WaitFor("no reply", 1));
    EXPECT_EQ(ReplyFrame.Length(), 0);
    EXPECT_EQ(Readout(), "___");
}

// The bytes of the last reply are no answer to a new request: the digits
// keep the last reading because nothing replaces it, not because it is
// handed on again.
TEST_F(PollCycleTest, AMeterFallenSilentGivesNoReadingAndTheDigitsKeepTheLastOne) {
    StartMeter({"--values", "654"});
    CreateForm(MeterPort, 10, Cycle);
    Form().Timer1Timer(Form().Timer1);
    ASSERT_EQ(Readout(), "65.4");
    ASSERT_TRUE(Meter().SetMode("silent").has_value());

    Form().Timer1Timer(Form().Timer1);
    EXPECT_EQ(ReplyFrame.Length(), 0);
    EXPECT_EQ(Readout(), "65.4");
    ClearReadout();
    Form().Timer1Timer(Form().Timer1);
    EXPECT_EQ(ReplyFrame.Length(), 0);
    EXPECT_EQ(Readout(), "___");
    EXPECT_EQ(Meter().Count("no reply"), 2u);
    EXPECT_TRUE(Form().Timer1->Enabled());
}

// Every cycle tries again, quietly after the first failure, so that the
// window stays usable and a meter plugged in later is polled at once.
TEST_F(PollCycleTest, AMissingPortIsReportedOnceAndPollingGoesOnUntilItAppears) {
    CreateForm(MeterPort, 10, Cycle);
    for (int cycle = 1; cycle <= 3; ++cycle) {
        Form().Timer1Timer(Form().Timer1);
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_EQ(boxes_.back().text, "Error opening serial port");
        EXPECT_TRUE(Form().Timer1->Enabled());
        EXPECT_EQ(Form().Timer1->Interval(), static_cast<unsigned>(Cycle));
    }

    StartMeter({"--values", "654"});
    Form().Timer1Timer(Form().Timer1);
    EXPECT_EQ(Form().Comm1->FPortOpen, 1);
    EXPECT_EQ(Readout(), "65.4");
    EXPECT_EQ(boxes_.size(), 1u);
}

TEST_F(PollCycleTest, ASuspendedCycleLeavesAtOnceWithTheTimerOff) {
    StartMeter({"--values", "654"});
    CreateForm(MeterPort, 10, Cycle);
    PollSuspended = 1;
    Form().Timer1Timer(Form().Timer1);
    EXPECT_FALSE(Form().Timer1->Enabled());
    EXPECT_EQ(Form().Comm1->FPortOpen, 0);

    PollSuspended = 0;
    Form().Timer1Timer(Form().Timer1);
    ASSERT_TRUE(Meter().WaitFor("reply ", 1));
    EXPECT_EQ(Meter().Count("request "), 1u);
}

TEST_F(PollCycleTest, SuspendedDuringTheWaitTheCycleReadsNothingAndLeavesTheTimerOff) {
    StartMeter({"--values", "654"});
    CreateForm(MeterPort, 10, Cycle);
    ClearReadout();
    // The form's first paint decodes every picture; done inside the wait, it
    // could outlast it on a loaded machine before the port menu's turn came.
    Application->ProcessMessages();
    OneShot portMenu(1, [] { PollSuspended = 1; });

    Form().Timer1Timer(Form().Timer1);

    EXPECT_EQ(Meter().Count("request "), 1u);
    EXPECT_EQ(ReplyFrame.Length(), 0);
    EXPECT_EQ(Readout(), "___");
    EXPECT_FALSE(Form().Timer1->Enabled());
}

TEST_F(PollCycleTest, ASuspendedTransactionSendsNothing) {
    StartMeter({"--values", "654"});
    CreateForm(MeterPort, 10, Cycle);
    Form().Timer1Timer(Form().Timer1);
    ASSERT_EQ(Form().Comm1->FPortOpen, 1);

    PollSuspended = 1;
    EXPECT_EQ(Form().MeterTransaction(RequestFrame).Length(), 0);
    PollSuspended = 0;
    Form().Timer1Timer(Form().Timer1);

    ASSERT_TRUE(Meter().WaitFor("reply ", 2));
    EXPECT_EQ(Meter().Count("request "), 2u);
}

TEST_F(PollCycleTest, TheFirstCycleStartsHalfASecondAfterConstruction) {
    const auto constructed = steady_clock::now();
    CreateForm(MissingPort, 10, Cycle);
    EXPECT_EQ(Form().Timer1->Interval(), 500u);
    EXPECT_TRUE(Form().Timer1->Enabled());
    ASSERT_TRUE(WaitUntil([this] { return !boxes_.empty(); }, FaultBound, PumpMessages{}));
    const auto elapsed = std::chrono::duration_cast<milliseconds>(steady_clock::now() - constructed);
    EXPECT_GE(elapsed.count(), 500);
}

TEST_F(PollCycleTest, ACycleOfZeroEndsPollingAfterTheFirstCycle) {
    CreateForm(MissingPort, 10, 0);
    ASSERT_TRUE(WaitUntil([this] { return !boxes_.empty(); }, FaultBound, PumpMessages{}));
    WaitUntil([this] { return boxes_.size() > 1; }, 300, PumpMessages{});
    EXPECT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(Form().Timer1->Interval(), 0u);
}

TEST(WaitPumping, AWaitOfZeroDispatchesNothingAndALongerOneEachMessageAsItComes) {
    int ticks = 0;
    TTimer timer(nullptr);
    timer.SetInterval(1);
    timer.SetOnTimer([&ticks](TObject*) { ++ticks; });
    timer.SetEnabled(true);
    std::this_thread::sleep_for(milliseconds(20));

    WaitPumping(0);
    EXPECT_EQ(ticks, 0);
    WaitPumping(50);
    // More than one: the wait went on dispatching after the first message.
    EXPECT_GE(ticks, 2);
}

TEST(WaitPumping, AWaitAcrossTheWrapOfTheTickCountLastsAsLongAsAnyOther) {
    SetTickCountOffsetForTesting(0);
    SetTickCountOffsetForTesting(0xFFFFFFFFu - 40u - GetTickCount());
    const DWORD startTick = GetTickCount();
    const auto start = steady_clock::now();

    WaitPumping(100);

    const DWORD endTick = GetTickCount();
    const auto elapsed = std::chrono::duration_cast<milliseconds>(steady_clock::now() - start);
    SetTickCountOffsetForTesting(0);
    EXPECT_LT(endTick, startTick);
    EXPECT_GE(static_cast<DWORD>(endTick - startTick), 100u);
    EXPECT_GE(elapsed.count(), 99);
}

}  // namespace
