/*
 * Checks how a form stacks, paints and repaints its controls, hands mouse events to them, and
 * resolves colours and fonts. The tests place controls on a form of 200 by 100 pixels, send events
 * straight to its window, and look at the handlers' records or at pixels of a grabbed image. The
 * controls are locals of each test and the form belongs to the fixture, so the controls are
 * destroyed first.
 */
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QPainter>

#include "platform/vcl/QtBridge.h"

#include "Pump.h"
#include "controls_fixture.h"
#include "platform/vcl/StdCtrls.h"

namespace {

class FormTest : public ::testing::Test {
protected:
    void SetUp() override {
        Application->Initialize();
        // The form is a member and so is constructed before Initialize runs; its size is set only
        // afterwards. The coordinates in the tests rely on this size.
        form_.SetClientSize(200, 100);
    }
    TForm form_{nullptr};
};

TEST_F(FormTest, LaterGraphicControlsPaintAboveEarlierOnesAndWindowedAboveAll) {
    // Red covers x 0 to 99 and green x 50 to 149, so x = 60 lies in both. The list starts at x =
    // 120 over green, and (170, 80) is right of green and below the list.
    Swatch red(form_, Qt::red, 0, 0, 100, 100);
    Swatch green(form_, Qt::green, 50, 0, 100, 100);
    TListBox list(nullptr);
    list.SetBounds(120, 0, 80, 50);
    list.SetColor(clBlack);
    list.SetParent(&form_);

    EXPECT_EQ(PixelAt(form_, 10, 10), QColor(Qt::red).rgb());
    EXPECT_EQ(PixelAt(form_, 60, 10), QColor(Qt::green).rgb());
    EXPECT_EQ(PixelAt(form_, 130, 20), QColor(Qt::black).rgb());
    EXPECT_EQ(PixelAt(form_, 170, 80), qRgb(240, 240, 240));  // the form's clBtnFace

    green.SetVisible(false);
    // Hiding green uncovers red at the same pixel.
    EXPECT_EQ(PixelAt(form_, 60, 10), QColor(Qt::red).rgb());
}

TEST_F(FormTest, APressGoesToTheTopmostVisibleControlWithLocalCoordinates) {
    Swatch below(form_, Qt::red, 0, 0, 200, 100);
    Swatch above(form_, Qt::green, 50, 20, 100, 50);
    std::vector<std::tuple<TObject*, TMouseButton, int, int>> presses;
    auto record = [&](TObject* sender, TMouseButton button, TShiftState, int x, int y) {
        presses.emplace_back(sender, button, x, y);
    };
    below.OnMouseDown = record;
    above.OnMouseDown = record;

    // The control above starts at (50, 20), so (60, 25) in the window arrives as (10, 5).
    Press(WindowOf(form_), {60, 25}, Qt::RightButton);
    Press(WindowOf(form_), {10, 90}, Qt::MiddleButton);
    above.SetVisible(false);
    // The same point now falls through to the control below, whose corner is the form's, so the
    // coordinates stay (60, 25).
    Press(WindowOf(form_), {60, 25});
    ASSERT_EQ(presses.size(), 3u);
    EXPECT_EQ(presses[0], std::make_tuple(static_cast<TObject*>(&above), mbRight, 10, 5));
    EXPECT_EQ(presses[1], std::make_tuple(static_cast<TObject*>(&below), mbMiddle, 10, 90));
    EXPECT_EQ(presses[2], std::make_tuple(static_cast<TObject*>(&below), mbLeft, 60, 25));
}

TEST_F(FormTest, AControlWithoutAHandlerStillTakesThePress) {
    Swatch below(form_, Qt::red, 0, 0, 200, 100);
    Swatch label(form_, Qt::green, 50, 20, 100, 50);
    int belowPresses = 0;
    below.OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { ++belowPresses; };
    // The label has no handler, but the press stops there instead of passing to the control
    // beneath.
    Press(WindowOf(form_), {60, 25});
    EXPECT_EQ(belowPresses, 0);
    EXPECT_EQ(form_.ControlAtPos(60, 25), &label);
    EXPECT_EQ(form_.ControlAtPos(10, 10), &below);
}

TEST_F(FormTest, MovesGoToTheControlUnderThePointer) {
    Swatch below(form_, Qt::red, 0, 0, 200, 100);
    Swatch above(form_, Qt::green, 50, 20, 100, 50);
    std::vector<std::pair<TObject*, QPoint>> moves;
    below.OnMouseMove = [&](TObject* sender, TShiftState, int x, int y) { moves.emplace_back(sender, QPoint(x, y)); };
    // Both controls share one handler, so only the sender tells the two records apart. (55, 30)
    // becomes (5, 10) in the upper control.
    above.OnMouseMove = below.OnMouseMove;
    Move(WindowOf(form_), {55, 30});
    Move(WindowOf(form_), {5, 6});
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0], std::make_pair(static_cast<TObject*>(&above), QPoint(5, 10)));
    EXPECT_EQ(moves[1], std::make_pair(static_cast<TObject*>(&below), QPoint(5, 6)));
}

TEST_F(FormTest, AChangedControlRepaintsOnlyItsArea) {
    Swatch left(form_, Qt::red, 0, 0, 50, 50);
    Swatch right(form_, Qt::green, 100, 0, 50, 50);
    form_.Show();
    ASSERT_TRUE(WaitUntil([&] { return right.paints > 0; }, 2000, PumpMessages{}));
    // Lets paints still pending from showing the form finish, so that they are not counted after
    // the reset.
    PumpFor(50);
    left.paints = right.paints = 0;
    // Hiding and showing invalidates the left area twice while leaving the control as it was. The
    // two swatches lie 50 pixels apart, so a repaint of the right one would mean too large an area
    // was invalidated.
    left.SetVisible(false);
    left.SetVisible(true);
    ASSERT_TRUE(WaitUntil([&] { return left.paints > 0; }, 2000, PumpMessages{}));
    // Gives a late paint of the right swatch time to turn up before its count is checked.
    PumpFor(50);
    EXPECT_EQ(right.paints, 0);
}

TEST_F(FormTest, LabelsSizeThemselvesToTheirCaptionAndPaintTransparently) {
    Swatch background(form_, Qt::blue, 0, 0, 200, 100);
    TLabel label(nullptr);
    label.SetBounds(10, 10, 170, 20);
    label.SetParent(&form_);
    label.SetFont(TFont{"MS Sans Serif", -16, clWhite, DEFAULT_CHARSET, fsBold});
    label.SetCaption("KRX45D");
    const int shortWidth = label.Width();
    label.SetCaption("KRX45D Standalone");
    EXPECT_GT(shortWidth, 20);
    EXPECT_GT(label.Width(), shortWidth);
    EXPECT_GE(label.Height(), 16);
    EXPECT_LT(label.Height(), 30);

    // One grab serves the whole scan, since each grab renders the window again.
    const QImage image = WindowOf(form_).grab().toImage();
    bool white = false;
    for (int x = 10; x < 10 + label.Width(); ++x)
        for (int y = 10; y < 10 + label.Height(); ++y)
            white = white || image.pixel(x, y) == qRgb(255, 255, 255);
    EXPECT_TRUE(white);
    // The top right corner of the label has no text on it, so the blue behind must show through.
    EXPECT_EQ(image.pixel(10 + label.Width() - 1, 10), QColor(Qt::blue).rgb());
}

TEST_F(FormTest, ExtraMouseButtonsAreNoneOfTheSystemsButtons) {
    Swatch background(form_, Qt::blue, 0, 0, 200, 100);
    std::vector<TMouseButton> presses;
    background.OnMouseDown = [&](TObject*, TMouseButton button, TShiftState, int, int) { presses.push_back(button); };
    for (Qt::MouseButton button : {Qt::BackButton, Qt::ForwardButton, Qt::ExtraButton3})
        Press(WindowOf(form_), {60, 25}, button);
    EXPECT_TRUE(presses.empty());
    // An ordinary press shows that the handler does work, so the empty list above is not due to a
    // lost event.
    Press(WindowOf(form_), {60, 25});
    EXPECT_EQ(presses, std::vector<TMouseButton>{mbLeft});
}

// White pixels drawn in a band of the window.
int WhitePixels(const QImage& image, int top, int height) {
    int count = 0;
    // The band spans the full window width. Counting above half lightness takes in the brighter
    // edge pixels of smoothed text but not the pure blue background.
    for (int y = top; y < top + height; ++y)
        for (int x = 0; x < image.width(); ++x)
            count += QColor(image.pixel(x, y)).lightness() > 128 ? 1 : 0;
    return count;
}

// Word wrap must never push the last character of a caption out of a label
// that sized itself to it: it draws just what a label with room to spare
// draws. The captions are the maximum-hold texts from ".0" to "29.9", where
// one character more or less matters most.
TEST_F(FormTest, ALabelSizedToItsCaptionDrawsAllOfIt) {
    Swatch background(form_, Qt::blue, 0, 0, 200, 100);
    const TFont font{"MS Sans Serif", -11, clWhite, DEFAULT_CHARSET, 0};
    TLabel sized(nullptr);
    TLabel roomy(nullptr);
    // Keeps the fixed bounds given below, whatever the caption.
    roomy.AutoSize = false;
    for (TLabel* label : {&sized, &roomy}) {
        label->WordWrap = true;
        label->SetFont(font);
        label->SetParent(&form_);
    }
    // Both labels start at x = 10, so their text is drawn alike, and the bands of 30 rows from 10
    // and from 50 do not overlap. The empty size leaves it to the first caption to size the label.
    sized.SetBounds(10, 10, 0, 0);
    roomy.SetBounds(10, 50, 150, 30);
    for (int reading = 0; reading < 300; ++reading) {
        std::string text = std::to_string(reading);
        // The point goes before the last digit: 0 gives ".0", 7 gives ".7" and 299 gives "29.9".
        text.insert(text.size() - 1, ".");
        sized.SetCaption(text);
        roomy.SetCaption(text);
        const QImage image = WindowOf(form_).grab().toImage();
        ASSERT_EQ(WhitePixels(image, 10, 30), WhitePixels(image, 50, 30)) << text << " in " << sized.Width();
    }
}

TEST_F(FormTest, SystemColoursHaveTheirWindowsValues) {
    // The same grey as the 240, 240, 240 expected of the bare form.
    EXPECT_EQ(ColorToRGB(clBtnFace), 0xF0F0F0u);
    EXPECT_EQ(ColorToRGB(clWindow), 0xFFFFFFu);
    EXPECT_EQ(ColorToRGB(clWindowText), 0x000000u);
    EXPECT_EQ(ColorToRGB(clWhite), 0xFFFFFFu);
    // A plain colour, not a system one, passes through unchanged.
    EXPECT_EQ(ColorToRGB(0x00123456), 0x123456u);
}

TEST_F(FormTest, TheWindowsFontNameDrawsWithLiberationSansAtItsPixelHeight) {
    // QFontInfo reports the font really used rather than the one asked for, so Liberation Sans
    // must be installed. A height of -11 means 11 pixels.
    const QFontInfo info(ToQFont(TFont{"MS Sans Serif", -11, clWindowText, DEFAULT_CHARSET, fsBold}));
    EXPECT_EQ(info.family(), "Liberation Sans");
    EXPECT_EQ(info.pixelSize(), 11);
    EXPECT_TRUE(info.bold());
}

}  // namespace
