// Decoding the pictures: shared per bytes, sized from the header, decoded
// on demand at the size drawn and kept for that size only.
#include <gtest/gtest.h>

#include <QImage>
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

TEST(JpegPicture, BytesThatAreNoJpegFileAreRefused) {
    const std::uint8_t garbage[] = {'n', 'o', 't', ' ', 'j', 'p', 'e', 'g'};
    TPicture picture;
    EXPECT_THROW(picture.LoadFromJpegData(garbage, sizeof garbage), Exception);
    EXPECT_THROW(picture.LoadFromJpegData(garbage, 0), Exception);
    EXPECT_TRUE(picture.Empty());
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
    EXPECT_EQ(jpeg->DecodedBytes(), 300u * 400 * 3);

    EXPECT_EQ(jpeg->Scaled(QSize(600, 800)).size(), QSize(600, 800));
    EXPECT_EQ(jpeg->DecodedBytes(), 600u * 800 * 3);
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

}  // namespace
