#include <gtest/gtest.h>

#include <QColor>

#include <string>

#include "square_icon.h"

namespace {

const QColor Background(37, 37, 37);
const QColor Symbol(44, 169, 236);

// A picture of the background colour with a symbol-coloured block over its
// middle half in both directions.
QImage BlockPicture(int width, int height) {
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(Background);
    for (int y = height / 4; y < height * 3 / 4; ++y)
        for (int x = width / 4; x < width * 3 / 4; ++x)
            picture.setPixelColor(x, y, Symbol);
    return picture;
}

bool NearerSymbol(const QImage& image, int x, int y) {
    const QColor color = image.pixelColor(x, y);
    return std::abs(color.blue() - Symbol.blue()) < std::abs(color.blue() - Background.blue());
}

struct IconCase {
    const char* name;
    int pictureWidth;
    int pictureHeight;
    int size;
};

void PrintTo(const IconCase& c, std::ostream* os) { *os << c.name; }

class SquareIconTest : public ::testing::TestWithParam<IconCase> {};

// The block keeps its shape and stays in the middle; the padding takes the
// picture's corner colour.
TEST_P(SquareIconTest, CentresThePictureUnstretchedOnItsCornerColour) {
    const IconCase& iconCase = GetParam();
    const QImage icon = SquareIcon(BlockPicture(iconCase.pictureWidth, iconCase.pictureHeight), iconCase.size);
    ASSERT_EQ(icon.size(), QSize(iconCase.size, iconCase.size));

    const int side = std::max(iconCase.pictureWidth, iconCase.pictureHeight);
    int blockWidth = 0;
    int blockHeight = 0;
    int firstColumn = -1;
    int firstRow = -1;
    for (int i = 0; i < iconCase.size; ++i) {
        if (NearerSymbol(icon, i, iconCase.size / 2)) {
            ++blockWidth;
            firstColumn = firstColumn < 0 ? i : firstColumn;
        }
        if (NearerSymbol(icon, iconCase.size / 2, i)) {
            ++blockHeight;
            firstRow = firstRow < 0 ? i : firstRow;
        }
    }
    EXPECT_NEAR(blockWidth, iconCase.pictureWidth / 2 * iconCase.size / side, 2);
    EXPECT_NEAR(blockHeight, iconCase.pictureHeight / 2 * iconCase.size / side, 2);
    EXPECT_NEAR(firstColumn, (iconCase.size - blockWidth) / 2, 2);
    EXPECT_NEAR(firstRow, (iconCase.size - blockHeight) / 2, 2);
    for (const QPoint corner : {QPoint(0, 0), QPoint(iconCase.size - 1, iconCase.size - 1)})
        EXPECT_EQ(icon.pixelColor(corner), Background);
}

INSTANTIATE_TEST_SUITE_P(Shapes, SquareIconTest,
                         ::testing::Values(IconCase{"PowerSymbolTo64", 245, 270, 64},
                                           IconCase{"PowerSymbolTo256", 245, 270, 256},
                                           IconCase{"WiderThanTall", 120, 40, 60},
                                           IconCase{"SquareAtItsOwnSize", 80, 80, 80}),
                         [](const ::testing::TestParamInfo<IconCase>& info) { return std::string(info.param.name); });

}  // namespace
