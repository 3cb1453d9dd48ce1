// How picture controls draw on their form: stretched digits, the background
// at natural size and clipped, the power symbol fitted, nothing when empty;
// hidden pictures decode only after a frame.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <memory>

#include "Pump.h"
#include "decoded_picture.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/FormWindow.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Jpeg.h"

namespace {

// The grey around the glyphs and of the whole background picture. Most tests compare it exactly,
// so a blended or shifted edge shows up as a difference.
constexpr QRgb Grey = qRgb(37, 37, 37);

bool Near(QRgb actual, QRgb expected, int tolerance) {
    return std::abs(qRed(actual) - qRed(expected)) <= tolerance &&
           std::abs(qGreen(actual) - qGreen(expected)) <= tolerance &&
           std::abs(qBlue(actual) - qBlue(expected)) <= tolerance;
}

// A form with picture controls on it, painted into an image whose pixels the tests read.
class ImageDrawing : public testing::Test {
protected:
    void SetUp() override { Application->Initialize(); }

    TImage& AddImage(EmbeddedPicture picture, int left, int top, int width, int height) {
        // Each control is held by pointer, so the references handed out stay valid when the list
        // grows.
        images_.push_back(std::make_unique<TImage>(nullptr));
        TImage& image = *images_.back();
        // Null data leaves the control without a picture, which is how the test of the empty
        // control gets one.
        if (picture.data)
            image.Picture.LoadFromJpegData(picture.data, picture.size);
        image.SetBounds(left, top, width, height);
        image.SetParent(&form_);
        return image;
    }

    // grab() paints the widget and its children on request, so each call is one drawing pass that
    // the decoding tests can count on.
    QImage Grab() { return form_.Window()->grab().toImage(); }

    // Declared before the controls and so destroyed after them: they go while their parent form
    // still exists.
    TForm form_{nullptr};
    std::vector<std::unique_ptr<TImage>> images_;
};

// RGB from a TColor (0x00BBGGRR).
QRgb FromTColor(std::uint32_t bgr) { return qRgb(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

// The picture, 1950 x 2509, is larger than the form. Differing pixels are counted, so a failure
// gives one number and not one message for each of 476,840 pixels.
TEST_F(ImageDrawing, BackgroundShowsItsTopLeftAtNaturalSize) {
    form_.SetClientSize(910, 524);
    AddImage(BackgroundPicture(), 0, 0, 910, 524);
    const QImage window = Grab();
    ASSERT_EQ(window.size(), QSize(910, 524));
    int notGrey = 0;
    for (int y = 0; y < window.height(); ++y) {
        for (int x = 0; x < window.width(); ++x)
            notGrey += window.pixel(x, y) != Grey;
    }
    EXPECT_EQ(notGrey, 0);
}

TEST_F(ImageDrawing, BackgroundEndsAtItsOwnSizeAndTheFormColourShowsBeyond) {
    form_.SetClientSize(2000, 2560);
    AddImage(BackgroundPicture(), 0, 0, 2000, 2560);
    const QImage window = Grab();
    const QRgb formColour = FromTColor(ColorToRGB(form_.Color()));
    // The picture is 1950 x 2509, so column 1949 and row 2508 are its last and the next ones
    // already show the form.
    EXPECT_EQ(window.pixel(1949, 100), Grey);
    EXPECT_EQ(window.pixel(1950, 100), formColour);
    EXPECT_EQ(window.pixel(100, 2508), Grey);
    EXPECT_EQ(window.pixel(100, 2509), formColour);
    EXPECT_EQ(window.pixel(1999, 2559), formColour);
}

TEST_F(ImageDrawing, DigitIsSqueezedToFillItsControl) {
    form_.SetClientSize(320, 420);
    AddImage(DigitPicture(8), 10, 10, 300, 400).Stretch = true;
    const QImage window = Grab();

    // The glyph's box (x 74 ... 1833, y 54 ... 2449) at 300 / 1950 across
    // and 400 / 2509 down, within the control at 10, 10.
    int left = window.width(), top = window.height(), right = -1, bottom = -1;
    for (int y = 0; y < window.height(); ++y) {
        for (int x = 0; x < window.width(); ++x) {
            // A lit pixel needs much red and little green; the second condition keeps out light
            // colours such as white, whose red is high as well.
            if (qRed(window.pixel(x, y)) < 137 || qGreen(window.pixel(x, y)) > 100)
                continue;
            left = std::min(left, x), top = std::min(top, y);
            right = std::max(right, x), bottom = std::max(bottom, y);
        }
    }
    // The whole-number divisions give 21 and 292 across, 18 and 400 down; two pixels are allowed
    // for the blending at the glyph's edges.
    EXPECT_NEAR(left, 10 + 74 * 300 / 1950, 2);
    EXPECT_NEAR(right, 10 + 1833 * 300 / 1950, 2);
    EXPECT_NEAR(top, 10 + 54 * 400 / 2509, 2);
    EXPECT_NEAR(bottom, 10 + 2449 * 400 / 2509, 2);
    // A point inside the top segment, at 163, 37 in the window. The tolerance covers what JPEG and
    // scaling change in the red.
    EXPECT_TRUE(Near(window.pixel(10 + 1000 * 300 / 1950, 10 + 172 * 400 / 2509), qRgb(237, 27, 36), 12));
    EXPECT_EQ(window.pixel(10, 10), Grey);
    // The control spans 10 to 309 across and 10 to 409 down, so this is its last pixel and the
    // next check looks just outside.
    EXPECT_EQ(window.pixel(309, 409), Grey);
    EXPECT_NE(window.pixel(310, 410), Grey);
}

// The symbol is 245 x 270: fitted into a square it is as tall as the box and
// narrower, drawn from the box's left edge.
class PowerDrawing : public ImageDrawing, public testing::WithParamInterface<int> {};

TEST_P(PowerDrawing, SymbolFitsWithItsProportionFlushLeft) {
    const int box = GetParam();
    // The division truncates: a box of 33 gives a width of 29 and one of 60 gives 54. The checks
    // on the last drawn column and the one after it rely on that rounding.
    const int drawnWidth = 245 * box / 270;
    form_.SetClientSize(box + 20, box + 20);
    TImage& power = AddImage(PowerPicture(), 10, 10, box, box);
    power.Proportional = true;
    const QImage window = Grab();
    const QRgb formColour = FromTColor(ColorToRGB(form_.Color()));

    EXPECT_EQ(window.pixel(10, 10), Grey);
    EXPECT_EQ(window.pixel(10, 10 + box - 1), Grey);
    EXPECT_EQ(window.pixel(10 + drawnWidth - 1, 10), Grey);
    EXPECT_EQ(window.pixel(10 + drawnWidth, 10), formColour);
    EXPECT_EQ(window.pixel(10 + box - 1, 10 + box - 1), formColour);
    EXPECT_EQ(window.pixel(10, 10 + box), formColour);
    // The blue ring's bottom, near the middle of the drawn width.
    EXPECT_GT(qBlue(window.pixel(10 + drawnWidth / 2, 10 + box * 240 / 270)), 150);
}

INSTANTIATE_TEST_SUITE_P(SizeModes, PowerDrawing, testing::Values(33, 60));

TEST_F(ImageDrawing, EmptyPictureDrawsNothing) {
    form_.SetClientSize(50, 50);
    AddImage(BackgroundPicture(), 0, 0, 50, 50);
    // Placed over the background, so an empty control that painted anything at 20, 20 would cover
    // the grey expected there.
    TImage& empty = AddImage({nullptr, 0}, 10, 10, 30, 30);
    empty.Stretch = true;
    EXPECT_EQ(Grab().pixel(20, 20), Grey);
}

TEST_F(ImageDrawing, ControlsOfOneDigitDecodeOnceAtFirstDrawAndOnlyTheSizeShown) {
    form_.SetClientSize(910, 524);
    TImage& first = AddImage(DigitPicture(3), 1, 56, 300, 400);
    TImage& second = AddImage(DigitPicture(3), 305, 56, 300, 400);
    TImage& third = AddImage(DigitPicture(3), 610, 56, 300, 400);
    for (TImage* image : {&first, &second, &third})
        image->Stretch = true;
    const std::shared_ptr<JpegPicture> shared = first.Picture.Jpeg();
    ASSERT_EQ(second.Picture.Jpeg(), shared);
    ASSERT_EQ(third.Picture.Jpeg(), shared);
    // Loading and comparing the pictures has decoded nothing yet; the first drawing does.
    EXPECT_EQ(shared->DecodedBytes(), 0u);

    Grab();
    // One bitmap of 480,000 bytes serves all three controls; one for each would come to three
    // times that.
    EXPECT_EQ(shared->DecodedBytes(), 300u * 400 * 4);  // kept in the screen's 32-bit layout

    // All three are resized before the next drawing, so that they ask the shared picture for the
    // same size.
    for (TImage* image : {&first, &second, &third})
        image->SetBounds(image->Left(), image->Top(), 200, 260);
    Grab();
    // 208,000 bytes are the new size alone; had the earlier bitmap been kept too, the sum would be
    // 688,000.
    EXPECT_EQ(shared->DecodedBytes(), 200u * 260 * 4);
}

TEST_F(ImageDrawing, HiddenPicturesDecodeAfterTheFrameAtTheSizeTheyWillBeDrawn) {
    form_.SetClientSize(910, 524);
    AddImage(BackgroundPicture(), 0, 0, 910, 522);
    // First in the form, so that it would be decoded ahead of the other.
    TImage& hiddenDrawnBefore = AddImage(DigitPicture(7), 610, 56, 300, 400);
    hiddenDrawnBefore.Stretch = true;
    TImage& hidden = AddImage(DigitPicture(6), 305, 56, 300, 400);
    hidden.Stretch = true;
    hidden.SetVisible(false);
    // Decodes the 7 at 300 x 400 while it is visible; the 6 is already hidden and is not drawn.
    Grab();
    hiddenDrawnBefore.SetVisible(false);
    // The new size tells the two outcomes apart: decoding the 7 again would be for 200 x 260 and
    // replace the 300 x 400 bitmap checked at the end.
    hiddenDrawnBefore.SetBounds(610, 56, 200, 260);
    const std::shared_ptr<JpegPicture> six = hidden.Picture.Jpeg();
    const std::shared_ptr<JpegPicture> seven = hiddenDrawnBefore.Picture.Jpeg();

    Grab();
    EXPECT_FALSE(six->KeepsAny()) << "decoded before the frame was on the screen";
    // The decoding of hidden pictures waits for the message loop, which has not run since the
    // grab; pumping messages here lets it start. Waiting for the 6 also gives the 7, which would
    // come first, time to be decoded wrongly.
    ASSERT_TRUE(WaitUntil([&] { return six->KeepsAny(); }, 20000, PumpMessages{}));
    EXPECT_TRUE(six->Holds({JpegPicture::Kind::Scaled, QSize(300, 400)}));
    // A picture decoded once already is left as it is.
    EXPECT_TRUE(seven->Holds({JpegPicture::Kind::Scaled, QSize(300, 400)}));
}

}  // namespace
