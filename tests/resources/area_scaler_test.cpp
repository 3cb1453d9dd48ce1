// Area averaging: each target pixel is the mean of the source area it covers.
#include <gtest/gtest.h>

#include <QImage>

#include <string>
#include <vector>

#include "platform/vcl/AreaScaler.h"

namespace {

struct ScaleCase {
    int sourceWidth, sourceHeight;
    std::vector<int> source;  // grey levels, row after row
    int targetWidth, targetHeight;
    std::vector<int> expected;
};

// "4x2To2x1"
std::string SizesOf(const ScaleCase& c) {
    return std::to_string(c.sourceWidth) + "x" + std::to_string(c.sourceHeight) + "To" + std::to_string(c.targetWidth) +
           "x" + std::to_string(c.targetHeight);
}

void PrintTo(const ScaleCase& c, std::ostream* os) { *os << SizesOf(c); }

class AreaScaling : public testing::TestWithParam<ScaleCase> {};

TEST_P(AreaScaling, AveragesTheCoveredArea) {
    const ScaleCase& c = GetParam();
    QImage target(c.targetWidth, c.targetHeight, QImage::Format_RGB888);
    AreaScaler scaler(c.sourceWidth, c.sourceHeight, target);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(c.sourceWidth) * 3);
    for (int y = 0; y < c.sourceHeight; ++y) {
        for (int x = 0; x < c.sourceWidth; ++x) {
            const int grey = c.source[static_cast<std::size_t>(y * c.sourceWidth + x)];
            // Blue carries the inverse, so the channels are kept apart.
            row[static_cast<std::size_t>(x) * 3] = static_cast<std::uint8_t>(grey);
            row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<std::uint8_t>(grey);
            row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<std::uint8_t>(255 - grey);
        }
        scaler.AddRow(row.data());
    }
    for (int y = 0; y < c.targetHeight; ++y) {
        for (int x = 0; x < c.targetWidth; ++x) {
            const QRgb pixel = target.pixel(x, y);
            const int expected = c.expected[static_cast<std::size_t>(y * c.targetWidth + x)];
            EXPECT_EQ(qRed(pixel), expected) << x << ", " << y;
            EXPECT_EQ(qBlue(pixel), 255 - expected) << x << ", " << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, AreaScaling,
    testing::Values(
        // Halved both ways.
        ScaleCase{4, 2, {10, 20, 30, 40, 50, 60, 70, 80}, 2, 1, {35, 55}},
        // Three into two: the middle pixel is shared half and half.
        ScaleCase{3, 1, {0, 90, 180}, 2, 1, {30, 150}},
        // Five into three: the middle pixel covers three columns, its
        // neighbours two.
        ScaleCase{5, 1, {0, 30, 60, 90, 120}, 3, 1, {12, 60, 108}},
        // Seven into two: three and a half columns each.
        ScaleCase{7, 1, {0, 10, 20, 30, 40, 50, 60}, 2, 1, {13, 47}},
        // Three rows into two, the same way down.
        ScaleCase{1, 3, {0, 90, 180}, 1, 2, {30, 150}},
        // Enlarged: each source pixel covers two target pixels.
        ScaleCase{2, 2, {0, 100, 200, 50}, 4, 4, {0, 0, 100, 100, 0, 0, 100, 100, 200, 200, 50, 50, 200, 200, 50, 50}},
        // Same size: unchanged.
        ScaleCase{2, 1, {7, 250}, 2, 1, {7, 250}}),
    [](const testing::TestParamInfo<ScaleCase>& info) { return SizesOf(info.param); });

}  // namespace
