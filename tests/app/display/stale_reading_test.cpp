// A reading that stops coming: the digits stay, dimmed after a while, and the
// next reading brings them back exactly as they were.
#include <QImage>

#include <string>
#include <vector>

#include "form_fixture.h"

#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/FormWindow.h"
#include "platform/win32/WinTime.h"

namespace {

QImage Drawn(const TForm_main& form) { return form.Window()->grab().toImage(); }

// The area of the digit picture shown at a position.
QRect ShownArea(const TForm_main& form, int position, int number) {
    const TImage* image = form.DigitControl(position, number);
    return QRect(image->Left(), image->Top(), image->Width(), image->Height());
}

// The brightest red of the area, as (x, y) and its red value.
QPoint BrightestRed(const QImage& image, const QRect& area) {
    QPoint brightest = area.topLeft();
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qRed(image.pixel(x, y)) > qRed(image.pixel(brightest)))
                brightest = QPoint(x, y);
    return brightest;
}

// The tick count moved on by milliseconds, then the stale timer's tick if it
// is running: a timer may fire at any moment, and only the time since the
// latest reading may decide.
DWORD TicksAdvanced = 0;
void TimerTicksAfter(TForm_main& form, DWORD milliseconds) {
    TicksAdvanced += milliseconds;
    SetTickCountOffsetForTesting(TicksAdvanced);
    if (form.staleTimer->Enabled())
        form.staleTimer->OnTimer()(form.staleTimer.get());
}
void StaleTimeIsOver(TForm_main& form) { TimerTicksAfter(form, 3000); }

bool AnyDigitDimmed(const TForm_main& form) {
    bool dimmed = false;
    ForEachDigitControl(form, [&dimmed](int, TImage* image) { dimmed = dimmed || image->Dimmed(); });
    return dimmed;
}

class StaleReadingTest : public DisplayFormTest {
protected:
    void TearDown() override {
        TicksAdvanced = 0;
        SetTickCountOffsetForTesting(0);
        DisplayFormTest::TearDown();
    }
};

// At the form's cycle the digits stay live for three seconds after the
// latest reading, whenever the timer looks, and are dimmed from then on.
TEST_F(StaleReadingTest, TheDigitsDimThreeSecondsAfterTheLatestReading) {
    Form().ShowReading(888);
    TimerTicksAfter(Form(), 2999);
    EXPECT_FALSE(AnyDigitDimmed(Form()));
    TimerTicksAfter(Form(), 1);
    EXPECT_TRUE(AnyDigitDimmed(Form()));
    EXPECT_EQ(VisibleReadout(Form()), "88.8");
    TimerTicksAfter(Form(), 5000);
    EXPECT_TRUE(AnyDigitDimmed(Form()));

    // A reading 2 s into the period: 3 s after the first one the digits are
    // still live, and they dim 3 s after the second.
    Form().ShowReading(888);
    EXPECT_FALSE(AnyDigitDimmed(Form()));
    TimerTicksAfter(Form(), 2000);
    Form().ShowReading(888);
    TimerTicksAfter(Form(), 1000);
    EXPECT_FALSE(AnyDigitDimmed(Form()));
    TimerTicksAfter(Form(), 1999);
    EXPECT_FALSE(AnyDigitDimmed(Form()));
    TimerTicksAfter(Form(), 1);
    EXPECT_TRUE(AnyDigitDimmed(Form()));
}

// A long poll cycle is no stale meter: the digits stay live for two whole
// cycles with their reply waits (100 ms at 9600 baud), never under 3 s.
TEST_F(StaleReadingTest, TheStalePeriodCoversTwoPollCycles) {
    const struct {
        int cycle;
        unsigned staleAfter;
    } cases[] = {{200, 3000}, {1400, 3000}, {1500, 3200}, {4000, 8200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cycle);
        Form().FCycle = c.cycle;
        EXPECT_EQ(Form().StaleAfterMilliseconds(), c.staleAfter);
    }
    Form().FCycle = 4000;
    Form().ShowReading(654);
    TimerTicksAfter(Form(), 8100);
    EXPECT_TRUE(Form().ReadoutLive());
    TimerTicksAfter(Form(), 100);
    EXPECT_FALSE(Form().ReadoutLive());
}

TEST_F(StaleReadingTest, StaleDigitsAreDrawnAtAThirdOfTheirBrightnessAndComeBackWithTheNextReading) {
    Form().ShowReading(888);
    const QImage live = Drawn(Form());
    const QRect digit = ShownArea(Form(), 1, 8);
    const QPoint segment = BrightestRed(live, digit);
    ASSERT_GT(qRed(live.pixel(segment)), 150);

    const int background = qRed(live.pixel(digit.topLeft()));
    ASSERT_LT(background, 60);

    StaleTimeIsOver(Form());
    const QImage stale = Drawn(Form());
    EXPECT_EQ(VisibleReadout(Form()), "88.8");
    // A third of the brightness above the background; the background stays.
    const auto third = [&](QPoint at) { return background + (qRed(live.pixel(at)) - background) / 3; };
    EXPECT_NEAR(qRed(stale.pixel(segment)), third(segment), 3);
    EXPECT_NEAR(qRed(stale.pixel(digit.topLeft())), background, 2);
    for (const QRect& area : {ShownArea(Form(), 2, 18), ShownArea(Form(), 3, 8)}) {
        const QPoint other = BrightestRed(live, area);
        EXPECT_NEAR(qRed(stale.pixel(other)), third(other), 3);
    }
    // Outside the digits nothing changes: the power symbol, the caption.
    const QPoint outside(Form().ImagePower->Left() + Form().ImagePower->Width() / 2,
                         Form().ImagePower->Top() + Form().ImagePower->Height() / 2);
    EXPECT_EQ(stale.pixel(outside), live.pixel(outside));

    Form().ShowReading(888);
    EXPECT_TRUE(Drawn(Form()) == live);
}

TEST_F(StaleReadingTest, ALiveReadoutIsDrawnExactlyAsWithoutTheStalePeriod) {
    Form().ShowReading(654);
    const QImage first = Drawn(Form());
    Form().ShowReading(888);
    Form().ShowReading(654);
    EXPECT_TRUE(Drawn(Form()) == first);
    ForEachDigitControl(Form(), [](int, TImage* image) { EXPECT_FALSE(image->Dimmed()); });
}

bool AllDigitsDimmed(const TForm_main& form) {
    bool dimmed = true;
    ForEachDigitControl(form, [&dimmed](int, TImage* image) { dimmed = dimmed && image->Dimmed(); });
    return dimmed;
}

struct LivenessCase {
    const char* name;
    std::vector<int> readings;
    bool maxHold;
    const char* shown;
    bool live;
};

void PrintTo(const LivenessCase& c, std::ostream* os) { *os << c.name; }

// The latest reading decides: one the digits cannot show dims the number they
// keep, the next one they can show brings it back. The same with maximum hold.
const LivenessCase LivenessCases[] = {
    {"InRange", {654}, false, "65.4", true},
    {"BelowRangeDims", {654, 120}, false, "65.4", false},
    {"AboveRangeDims", {654, 1310}, false, "65.4", false},
    {"BackInRangeIsLive", {654, 120, 700}, false, "70.0", true},
    {"LimitsAreLive", {271, 1309}, false, "130", true},
    {"WithMaximumHoldBelowRangeDims", {900, 120}, true, "90.0", false},
    {"WithMaximumHoldBackInRangeIsLive", {900, 65535, 700}, true, "90.0", true},
};

class ReadoutLivenessTest : public DisplayFormTest, public ::testing::WithParamInterface<LivenessCase> {};

TEST_P(ReadoutLivenessTest, TheLatestReadingDecidesWhetherTheDigitsAreLive) {
    const LivenessCase& c = GetParam();
    if (c.maxHold) {
        Form().ListBox_Root->SetItemIndex(4);
        Form().ListBox_RootMouseDown(Form().ListBox_Root, mbRight, 0, 10, 10);
    }
    for (int reading : c.readings)
        Form().ShowReading(reading);
    EXPECT_EQ(VisibleReadout(Form()), c.shown);
    EXPECT_EQ(Form().ReadoutLive(), c.live);
    EXPECT_EQ(AllDigitsDimmed(Form()), !c.live);
    EXPECT_EQ(AnyDigitDimmed(Form()), !c.live);
}

INSTANTIATE_TEST_SUITE_P(Readings, ReadoutLivenessTest, ::testing::ValuesIn(LivenessCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An out-of-range reading that then goes stale stays dimmed, and a stale
// in-range one is not live either.
TEST_F(StaleReadingTest, StaleAndOutOfRangeAreBothNotLive) {
    Form().ShowReading(654);
    Form().ShowReading(120);
    StaleTimeIsOver(Form());
    EXPECT_FALSE(Form().ReadoutLive());
    EXPECT_TRUE(AllDigitsDimmed(Form()));
    Form().ShowReading(654);
    EXPECT_TRUE(Form().ReadoutLive());
    StaleTimeIsOver(Form());
    EXPECT_FALSE(Form().ReadoutLive());
    EXPECT_TRUE(AllDigitsDimmed(Form()));
}

}  // namespace
