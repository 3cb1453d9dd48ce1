// Decoding the pictures: shared per bytes, sized from the header, decoded
// on demand at the size drawn and kept for that size only.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <vector>

#include "decoded_picture.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Jpeg.h"

namespace {

QImage ToQImage(const DecodedPicture& picture) {
    QImage image(picture.width, picture.height, QImage::Format_RGB32);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const Rgb pixel = picture.At(x, y);
            image.setPixel(x, y, qRgb(pixel.r, pixel.g, pixel.b));
        }
    }
    return image;
}

// The mean difference per channel over the area both images share.
double MeanDifference(const QImage& a, const QImage& b, int width, int height) {
    long long sum = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    }
    return static_cast<double>(sum) / (3.0 * width * height);
}

TEST(JpegPicture, PicturesOfIdenticalBytesShareOneDecoder) {
    const EmbeddedPicture four = DigitPicture(4);
    const std::vector<std::uint8_t> copy(four.data, four.data + four.size);
    TPicture first, second, fromCopy, five;
    first.LoadFromJpegData(four.data, four.size);
    second.LoadFromJpegData(four.data, four.size);
    fromCopy.LoadFromJpegData(copy.data(), copy.size());
    five.LoadFromJpegData(DigitPicture(5).data, DigitPicture(5).size);

    EXPECT_EQ(first.Jpeg(), second.Jpeg());
    EXPECT_EQ(first.Jpeg(), fromCopy.Jpeg());
    EXPECT_NE(first.Jpeg(), five.Jpeg());
}

TEST(JpegPicture, SizeComesFromTheHeaderWithoutDecoding) {
    TPicture empty, background, power;
    background.LoadFromJpegData(BackgroundPicture().data, BackgroundPicture().size);
    power.LoadFromJpegData(PowerPicture().data, PowerPicture().size);

    EXPECT_TRUE(empty.Empty());
    EXPECT_EQ(empty.Width(), 0);
    EXPECT_FALSE(background.Empty());
    EXPECT_EQ(background.Width(), 1950);
    EXPECT_EQ(background.Height(), 2509);
    EXPECT_EQ(power.Width(), 245);
    EXPECT_EQ(power.Height(), 270);
    EXPECT_EQ(background.Jpeg()->DecodedBytes(), 0u);
    EXPECT_EQ(power.Jpeg()->DecodedBytes(), 0u);
}

// The bytes are first read when the picture is measured or drawn, so bytes
// that are no JPEG file are found out then: the picture measures 0 × 0 and
// draws nothing. No bytes at all are refused at once.
TEST(JpegPicture, BytesThatAreNoJpegFileDrawNothingAndNoBytesAreRefused) {
    const std::uint8_t garbage[] = {'n', 'o', 't', ' ', 'j', 'p', 'e', 'g'};
    TPicture picture;
    EXPECT_THROW(picture.LoadFromJpegData(garbage, 0), Exception);
    EXPECT_TRUE(picture.Empty());

    picture.LoadFromJpegData(garbage, sizeof garbage);
    EXPECT_EQ(picture.Width(), 0);
    EXPECT_EQ(picture.Height(), 0);
    EXPECT_TRUE(picture.Jpeg()->Scaled(QSize(30, 40)).isNull());
    EXPECT_TRUE(picture.Jpeg()->TopLeft(QSize(30, 40)).isNull());
}

TEST(JpegPicture, PictureCutShortStillDecodesItsFirstPart) {
    const EmbeddedPicture eight = DigitPicture(8);
    const std::vector<std::uint8_t> firstHalf(eight.data, eight.data + eight.size / 2);
    const std::shared_ptr<JpegPicture> jpeg = JpegPicture::FromData(firstHalf.data(), firstHalf.size());
    const QImage image = jpeg->Scaled(QSize(300, 400));
    ASSERT_EQ(image.size(), QSize(300, 400));
    // The top segment lies in the first half of the data.
    EXPECT_GT(qRed(image.pixel(1000 * 300 / 1950, 172 * 400 / 2509)), 200);
}

TEST(JpegPicture, ScaledMatchesAFullDecodeScaledAndKeepsOnlyTheLastSize) {
    const EmbeddedPicture eight = PointPicture(8);
    const std::shared_ptr<JpegPicture> jpeg = JpegPicture::FromData(eight.data, eight.size);
    const QImage reference = ToQImage(Decode(eight)).scaled(300, 400, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    const QImage small = jpeg->Scaled(QSize(300, 400));
    ASSERT_EQ(small.size(), QSize(300, 400));
    EXPECT_LT(MeanDifference(small, reference, 300, 400), 2.0);
    EXPECT_EQ(jpeg->DecodedBytes(), 300u * 400 * 4);  // kept in the screen's 32-bit layout

    EXPECT_EQ(jpeg->Scaled(QSize(600, 800)).size(), QSize(600, 800));
    EXPECT_EQ(jpeg->DecodedBytes(), 600u * 800 * 4);
}

TEST(JpegPicture, TopLeftDecodesOnlyTheRowsAndColumnsShown) {
    const EmbeddedPicture eight = DigitPicture(8);
    const std::shared_ptr<JpegPicture> jpeg = JpegPicture::FromData(eight.data, eight.size);
    const QImage part = jpeg->TopLeft(QSize(910, 524));

    EXPECT_EQ(part.height(), 524);
    EXPECT_GE(part.width(), 910);
    EXPECT_LT(part.width(), 910 + 16);
    const QImage full = ToQImage(Decode(eight));
    EXPECT_LT(MeanDifference(part, full, 910, 524), 0.5);

    const QImage whole = jpeg->TopLeft(QSize(4000, 3000));
    EXPECT_EQ(whole.size(), QSize(1950, 2509));
}

// A JPEG file of the image, as a picture holds it.
std::vector<std::uint8_t> JpegBytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 100);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// Within what the JPEG file's rounding and its halved colour resolution
// leave of a colour.
bool Near(QRgb pixel, QColor colour) {
    return std::abs(qRed(pixel) - colour.red()) <= 8 && std::abs(qGreen(pixel) - colour.green()) <= 8 &&
           std::abs(qBlue(pixel) - colour.blue()) <= 8;
}

// A part of one colour throughout is kept as one pixel; a part whose rows
// are each of one colour, but not all of the same, is kept whole.
TEST(JpegPicture, AFlatTopLeftPartIsOnePixelAndBandsAreKeptWhole) {
    const QColor upper(37, 37, 37), lower(200, 40, 40);
    QImage flat(64, 64, QImage::Format_RGB32);
    flat.fill(upper);
    QImage bands = flat;
    QPainter(&bands).fillRect(0, 32, 64, 32, lower);
    const std::vector<std::uint8_t> flatBytes = JpegBytes(flat), bandBytes = JpegBytes(bands);

    const std::shared_ptr<JpegPicture> flatPicture = JpegPicture::FromData(flatBytes.data(), flatBytes.size());
    const QImage& one = flatPicture->TopLeft(QSize(64, 48));
    ASSERT_EQ(one.size(), QSize(1, 1));
    EXPECT_TRUE(Near(one.pixel(0, 0), upper));

    const std::shared_ptr<JpegPicture> banded = JpegPicture::FromData(bandBytes.data(), bandBytes.size());
    const QImage& whole = banded->TopLeft(QSize(64, 48));
    ASSERT_EQ(whole.size(), QSize(64, 48));
    EXPECT_TRUE(Near(whole.pixel(10, 0), upper));
    EXPECT_TRUE(Near(whole.pixel(63, 28), upper));
    EXPECT_TRUE(Near(whole.pixel(0, 34), lower)) << std::hex << whole.pixel(0, 34);
    EXPECT_TRUE(Near(whole.pixel(40, 47), lower));
}

// Decoding that starts while the UI thread does something else gives the
// same bitmaps as decoding on the spot; a second start first finishes the
// batch before it.
TEST(JpegPicture, DecodingStartedEarlyIsKeptWhenFinished) {
    const std::shared_ptr<JpegPicture> eight = JpegPicture::FromData(DigitPicture(8).data, DigitPicture(8).size);
    const std::shared_ptr<JpegPicture> back = JpegPicture::FromData(BackgroundPicture().data, BackgroundPicture().size);
    const JpegPicture::Request digit{JpegPicture::Kind::Scaled, QSize(300, 400)};
    const JpegPicture::Request part{JpegPicture::Kind::TopLeft, QSize(910, 522)};

    JpegPicture::StartDecoding({{eight, digit}});
    JpegPicture::StartDecoding({{back, part}});
    EXPECT_TRUE(eight->Holds(digit));
    JpegPicture::FinishDecoding();
    EXPECT_TRUE(back->Holds(part));
    EXPECT_EQ(eight->Decoded(digit), eight->Decode(digit));
    EXPECT_EQ(back->Decoded(part), back->Decode(part));
    JpegPicture::FinishDecoding();
}

}  // namespace
