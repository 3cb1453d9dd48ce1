// A reading that stops coming: the digits stay, dimmed after a while, and the
// next reading brings them back exactly as they were.
#include <QImage>

#include "form_fixture.h"

#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/FormWindow.h"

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

void StaleTimeIsOver(TForm_main& form) { form.staleTimer->OnTimer()(form.staleTimer.get()); }

class StaleReadingTest : public DisplayFormTest {};

TEST_F(StaleReadingTest, EachReadingStartsAThreeSecondStalePeriod) {
    EXPECT_FALSE(Form().staleTimer->Enabled());
    Form().ShowReading(888);
    EXPECT_TRUE(Form().staleTimer->Enabled());
    EXPECT_EQ(Form().staleTimer->Interval(), 3000u);
    StaleTimeIsOver(Form());
    EXPECT_FALSE(Form().staleTimer->Enabled());
    Form().ShowReading(888);
    EXPECT_TRUE(Form().staleTimer->Enabled());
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

}  // namespace
