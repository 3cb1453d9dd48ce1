/*
 * Checks when timers tick, when they stay silent and what restarts their period, with real
 * waiting. MakeTimer builds the fixture's timer, whose handler notes the tick count of each tick;
 * the tests then pump messages for a fixed time or until enough ticks are in. Ticks arrive only
 * while messages are pumped, so a plain sleep delivers none.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "Pump.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"

namespace {

class TimerTest : public ::testing::Test {
protected:
    void SetUp() override { Application->Initialize(); }

    // A timer that records the tick count of each tick.
    TTimer& MakeTimer(unsigned interval, bool enabled) {
        // Replaces the timer of an earlier call, so a reference returned before is dead after the
        // next call. The ticks are not cleared here: a test that makes several timers must do that
        // itself.
        timer_ = std::make_unique<TTimer>(nullptr);
        timer_->SetEnabled(enabled);
        timer_->SetInterval(interval);
        timer_->SetOnTimer([this](TObject* sender) {
            EXPECT_EQ(sender, timer_.get());
            ticks_.push_back(GetTickCount());
        });
        return *timer_;
    }

    std::unique_ptr<TTimer> timer_;
    std::vector<DWORD> ticks_;
};

TEST_F(TimerTest, StartsEnabledAtOneSecondAndTicksWithAHandler) {
    TTimer timer(nullptr);
    EXPECT_TRUE(timer.Enabled());
    EXPECT_EQ(timer.Interval(), 1000u);

    MakeTimer(20, true);
    EXPECT_TRUE(WaitUntil([&] { return ticks_.size() >= 3; }, 2000, PumpMessages{}));
}

TEST_F(TimerTest, IntervalZeroNeverTicks) {
    MakeTimer(0, true);
    PumpFor(100);
    EXPECT_TRUE(ticks_.empty());
}

TEST_F(TimerTest, NoHandlerNoTicksAndDisabledNoTicks) {
    int ticks = 0;
    TTimer disabled(nullptr);
    disabled.SetEnabled(false);
    disabled.SetInterval(10);
    disabled.SetOnTimer([&](TObject*) { ++ticks; });
    TTimer unassigned(nullptr);
    unassigned.SetInterval(10);
    // Eight periods of 10 ms pass, time enough for either timer to show a tick it should not have.
    PumpFor(80);
    EXPECT_EQ(ticks, 0);
    EXPECT_FALSE(unassigned.OnTimer());
}

TEST_F(TimerTest, TicksOnlyThroughTheMessageLoop) {
    MakeTimer(10, true);
    // Six periods go by without pumping, and not one of them may reach the handler.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_TRUE(ticks_.empty());
    EXPECT_TRUE(WaitUntil([&] { return !ticks_.empty(); }, 1000, PumpMessages{}));
}

// Each case changes the timer half way into a 600 ms period. A restart moves
// the first tick to a full period after the change, never earlier; otherwise
// it stays at 600 ms from the start, half a period after the change: a slow
// machine would have to hold that tick back some 300 ms before the two could
// be taken for each other.
TEST_F(TimerTest, OnlyAChangedIntervalRestartsThePeriod) {
    static constexpr unsigned Period = 600;
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas below cannot capture; they reach Period without
        // it because it is a static constant.
        void (*change)(TTimer&);
        bool restarts;
    };
    const Case cases[] = {
        {"same interval", [](TTimer& t) { t.SetInterval(Period); }, false},
        {"enabled again", [](TTimer& t) { t.SetEnabled(true); }, false},
        {"new interval", [](TTimer& t) { t.SetInterval(Period + 10); }, true},
        {"disabled and enabled",
         [](TTimer& t) {
             t.SetEnabled(false);
             t.SetEnabled(true);
         },
         true},
    };
    for (const Case& c : cases) {
        ticks_.clear();
        TTimer& timer = MakeTimer(Period, true);
        PumpFor(Period / 2);
        ASSERT_TRUE(ticks_.empty()) << c.name;
        const DWORD changedAt = GetTickCount();
        c.change(timer);
        ASSERT_TRUE(WaitUntil([&] { return !ticks_.empty(); }, 5000, PumpMessages{})) << c.name;
        const DWORD delay = ticks_.front() - changedAt;
        // The change comes at about 300 ms. Without a restart the tick follows some 300 ms later,
        // under the limit of 595; with one it follows after 600 ms, or 610 for the new interval.
        const DWORD restartedAt = Period - 5;  // the tick count's resolution
        if (c.restarts)
            EXPECT_GE(delay, restartedAt) << c.name;
        else
            EXPECT_LT(delay, restartedAt) << c.name;
    }
}

TEST_F(TimerTest, DisablingStopsTicks) {
    TTimer& timer = MakeTimer(10, true);
    ASSERT_TRUE(WaitUntil([&] { return !ticks_.empty(); }, 1000, PumpMessages{}));
    timer.SetEnabled(false);
    // Counted after disabling, so a tick that came before it cannot fail the test.
    const std::size_t before = ticks_.size();
    PumpFor(60);
    EXPECT_EQ(ticks_.size(), before);
}

TEST_F(TimerTest, AnExceptionFromAHandlerIsShownAndTheTimerGoesOn) {
    std::vector<TDialogRequest> boxes;
    // The hook answers in place of a real box, which would wait for a user. It holds a reference
    // to the local vector.
    SetDialogHook([&](const TDialogRequest& request) {
        boxes.push_back(request);
        return IDOK;
    });
    TTimer timer(nullptr);
    timer.SetInterval(10);
    int ticks = 0;
    timer.SetOnTimer([&](TObject*) {
        // Only the first tick throws. Reaching three ticks proves that the timer outlived the
        // exception, and the single box that no later tick raised another.
        if (++ticks == 1)
            throw Exception("Range check error");
    });
    EXPECT_TRUE(WaitUntil([&] { return ticks >= 3; }, 2000, PumpMessages{}));
    // Removed before the assertion, which can leave the test early, so that no hook stays behind
    // pointing at a vector that is gone.
    SetDialogHook({});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, TDialogKind::Exception);
    EXPECT_EQ(boxes[0].text, "Range check error");
}

}  // namespace
