#include <gtest/gtest.h>

#include <QColor>

#include <string>
#include <vector>

#include "level_icon.h"

namespace {

// A bar as found in the picture: its columns, its height and whether it is lit.
struct FoundBar {
    int left;
    int right;
    int height;
    bool lit;
};

bool IsBarColor(const QColor& color) { return color == IconLitColor || color == IconUnlitColor; }

int BarHeight(const QImage& icon, int x, int bottomRow) {
    int height = 0;
    while (bottomRow - height >= 0 && IsBarColor(icon.pixelColor(x, bottomRow - height)))
        ++height;
    return height;
}

// The bars met along the row just above their common foot, left to right.
std::vector<FoundBar> Bars(const QImage& icon) {
    int bottomRow = icon.height() - 1;
    while (bottomRow > 0 && !IsBarColor(icon.pixelColor(icon.width() / 2, bottomRow)))
        --bottomRow;
    std::vector<FoundBar> bars;
    for (int x = 0; x < icon.width(); ++x) {
        const QColor color = icon.pixelColor(x, bottomRow);
        if (!IsBarColor(color))
            continue;
        if (bars.empty() || bars.back().right != x - 1)
            bars.push_back({x, x, BarHeight(icon, x, bottomRow), color == IconLitColor});
        bars.back().right = x;
    }
    return bars;
}

class LevelIconTest : public ::testing::TestWithParam<int> {};

// At every size the meter's bars stand apart, rise from left to right, and
// the first ones are lit; the corners let the desktop show through.
TEST_P(LevelIconTest, ShowsRisingBarsApartOnATileWithClearCorners) {
    const int size = GetParam();
    const QImage icon = LevelIcon(size);
    ASSERT_EQ(icon.size(), QSize(size, size));
    for (const QPoint corner : {QPoint(0, 0), QPoint(size - 1, 0), QPoint(0, size - 1), QPoint(size - 1, size - 1)})
        EXPECT_EQ(icon.pixelColor(corner).alpha(), 0) << corner.x() << "," << corner.y();
    EXPECT_EQ(icon.pixelColor(size / 2, size / 8 + 1), IconTileColor);

    const std::vector<FoundBar> bars = Bars(icon);
    ASSERT_EQ(bars.size(), static_cast<std::size_t>(IconBars));
    for (int bar = 0; bar < IconBars; ++bar) {
        EXPECT_EQ(bars[bar].lit, bar < IconLitBars) << "bar " << bar;
        EXPECT_GE(bars[bar].right - bars[bar].left + 1, size / 8) << "bar " << bar;
        if (bar > 0) {
            EXPECT_GT(bars[bar].height, bars[bar - 1].height) << "bar " << bar;
            EXPECT_GE(bars[bar].left - bars[bar - 1].right - 1, size / 16) << "gap before bar " << bar;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, LevelIconTest, ::testing::Values(16, 24, 32, 48, 64, 128, 256),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param); });

}  // namespace
