// What the embedded pictures show: sizes, colours, the glyph geometry, the
// lit segments of each digit and the decimal point.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <map>

#include "decoded_picture.h"

namespace {

// Decodes the embedded pictures and compares their pixels with measured positions and colours.
// Tests get a picture by name from Decoded, which fills a shared cache on first use, and then
// probe single pixels, runs of red along a line or the bounding box of a region. The digit tests
// take a number from 0 to 9 and load both its plain picture and the one with the decimal point.
// Tolerance is in pixels and applies to positions; colour checks bring their own allowance per
// channel.
constexpr int Tolerance = 3;

// The channels are checked one by one with non-fatal expectations, so a wrong colour reports each
// channel that is off together with the place.
void ExpectColour(const DecodedPicture& picture, int x, int y, Rgb expected, int tolerance) {
    const Rgb actual = picture.At(x, y);
    EXPECT_LE(std::abs(actual.r - expected.r), tolerance) << "at " << x << ", " << y;
    EXPECT_LE(std::abs(actual.g - expected.g), tolerance) << "at " << x << ", " << y;
    EXPECT_LE(std::abs(actual.b - expected.b), tolerance) << "at " << x << ", " << y;
}

// The size check is fatal because the loop indexes both lists by the expected length. It leaves
// this helper only; the calling test carries on with its next check.
void ExpectRuns(const std::vector<Run>& actual, const std::vector<Run>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(actual[i].first, expected[i].first, Tolerance) << "run " << i;
        EXPECT_NEAR(actual[i].last, expected[i].last, Tolerance) << "run " << i;
    }
}

constexpr Rgb Grey{37, 37, 37};
constexpr Rgb Red{237, 27, 36};
constexpr Rgb Blue{44, 169, 236};

// Decoding takes a while; each picture is decoded once for all tests.
const DecodedPicture& Decoded(const std::string& name) {
    // Tests hold references to two pictures at once, such as plain and point. A std::map does not
    // move its elements on insertion, so the first reference stays valid when the second picture
    // is added.
    static std::map<std::string, DecodedPicture> cache;
    auto found = cache.find(name);
    if (found == cache.end()) {
        for (const NamedPicture& picture : AllPictures()) {
            if (picture.name == name)
                found = cache.emplace(name, Decode(picture.picture)).first;
        }
    }
    // The name has to be one that AllPictures lists, since found refers to an entry only after a
    // match.
    return found->second;
}

TEST(Pictures, BackgroundIsOneFlatGrey) {
    const DecodedPicture& background = Decoded("background");
    ASSERT_EQ(background.width, 1950);
    ASSERT_EQ(background.height, 2509);
    for (int y = 0; y < background.height; ++y) {
        for (int x = 0; x < background.width; ++x) {
            const Rgb pixel = background.At(x, y);
            // The comparison is exact, and the assertion is fatal so that a wrong background stops
            // at its first bad pixel instead of reporting up to 4.9 million of them.
            ASSERT_TRUE(pixel.r == 37 && pixel.g == 37 && pixel.b == 37) << "at " << x << ", " << y;
        }
    }
}

TEST(Pictures, PowerSymbolFillsItsBoxInBlue) {
    const DecodedPicture& power = Decoded("power");
    ASSERT_EQ(power.width, 245);
    ASSERT_EQ(power.height, 270);
    // The box starts inside out (left 245, right -1), so the first blue pixel sets all four edges.
    // If no pixel is blue it stays that way and the edge checks fail.
    Box box{power.width, power.height, -1, -1};
    for (int y = 0; y < power.height; ++y) {
        for (int x = 0; x < power.width; ++x) {
            // The cut lies halfway between the blue channels of Grey and Blue, at 136, so a
            // blended edge pixel counts for the colour it is nearer to.
            if (power.At(x, y).b < (37 + 236) / 2)
                continue;
            box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x), std::max(box.bottom, y)};
        }
    }
    EXPECT_NEAR(box.left, 11, Tolerance);
    EXPECT_NEAR(box.top, 13, Tolerance);
    // Edges are inclusive, hence the -1: a symbol 224 wide that starts at 11 ends at 234.
    EXPECT_NEAR(box.right, 11 + 224 - 1, Tolerance);
    EXPECT_NEAR(box.bottom, 13 + 244 - 1, Tolerance);
    ExpectColour(power, 2, 2, Grey, 2);
    ExpectColour(power, 123, 240, Blue, 4);  // bottom of the ring
    ExpectColour(power, 123, 145, Blue, 4);  // the knob at the ring's centre
    ExpectColour(power, 123, 25, Blue, 4);   // the bar in the ring's opening
    ExpectColour(power, 70, 145, Grey, 4);   // between knob and ring
    ExpectColour(power, 80, 40, Grey, 4);    // the opening beside the bar
}

TEST(Pictures, EightHasTheGlyphGeometry) {
    const DecodedPicture& eight = Decoded("digit8");
    ASSERT_EQ(eight.width, 1950);
    ASSERT_EQ(eight.height, 2509);
    const Box box = RedBox(eight, 0, 0, eight.width - 1, eight.height - 1);
    EXPECT_NEAR(box.left, 74, Tolerance);
    EXPECT_NEAR(box.right, 1833, Tolerance);
    EXPECT_NEAR(box.top, 54, Tolerance);
    EXPECT_NEAR(box.bottom, 2449, Tolerance);
    // Column 1000 crosses the three horizontal bars a, g and d. Their middles, about 172, 1252 and
    // 2328, are the heights probed in SegmentCentres.
    ExpectRuns(RedRunsInColumn(eight, 1000), {{55, 290}, {1134, 1370}, {2210, 2447}});
    // Row 300 lies just below bar a, which ends at 290, so it meets just the two upright segments
    // f and b. Their middles, 516 and 1716, are the starting points for LeanLeft.
    ExpectRuns(RedRunsInRow(eight, 300), {{398, 634}, {1600, 1832}});
    ExpectColour(eight, 1000, 172, Red, 3);
    ExpectColour(eight, 1000, 700, Grey, 2);
}

// A point inside each segment, a ... g, from the measured spans and the lean
// of 290 pixels left over 1700 down.
constexpr int LeanLeft(int x, int y) { return x - (y - 300) * 290 / 1700; }
// The order must stay a to g, because the test turns the index into the letter. For b at height
// 700 the shift is 400 * 290 / 1700 = 68, giving x = 1648; for c at 1800 it is 255, giving 1461.
const std::array<std::pair<int, int>, 7> SegmentCentres{{
    {1000, 172},                   // a
    {LeanLeft(1716, 700), 700},    // b
    {LeanLeft(1716, 1800), 1800},  // c
    {1000, 2328},                  // d
    {LeanLeft(516, 1800), 1800},   // e
    {LeanLeft(516, 700), 700},     // f
    {1000, 1252},                  // g
}};

// Indexed by the digit itself. The 6 and the 9 are drawn with their tails (a and d), and the 7
// without f.
const std::array<const char*, 10> LitSegments{
    "abcdef", "bc", "abdeg", "abcdg", "bcfg", "acdfg", "acdefg", "abc", "abcdefg", "abcdfg",
};

class DigitPictures : public testing::TestWithParam<int> {};

TEST_P(DigitPictures, LightTheDigitsSegments) {
    const int digit = GetParam();
    const std::string lit = LitSegments[static_cast<std::size_t>(digit)];
    for (const std::string kind : {"digit", "point"}) {
        const DecodedPicture& picture = Decoded(kind + std::to_string(digit));
        for (std::size_t segment = 0; segment < SegmentCentres.size(); ++segment) {
            const char letter = static_cast<char>('a' + segment);
            const auto [x, y] = SegmentCentres[segment];
            // Equality checks both directions: a lit segment must be red and an unlit one must not
            // be.
            EXPECT_EQ(picture.Red(x, y), lit.find(letter) != std::string::npos)
                << kind << digit << " segment " << letter;
        }
    }
}

TEST_P(DigitPictures, PointPictureIsTheDigitPlusTheDisc) {
    const int digit = GetParam();
    const DecodedPicture& plain = Decoded("digit" + std::to_string(digit));
    const DecodedPicture& point = Decoded("point" + std::to_string(digit));
    ASSERT_EQ(point.width, plain.width);
    ASSERT_EQ(point.height, plain.height);

    // The disc, alone in the corner right of the lower right segment's foot.
    const Box disc = RedBox(point, 1550, 2150, point.width - 1, point.height - 1);
    EXPECT_NEAR(disc.left, 1619, Tolerance);
    EXPECT_NEAR(disc.right, 1879, Tolerance);
    EXPECT_NEAR(disc.top, 2189, Tolerance);
    EXPECT_NEAR(disc.bottom, 2446, Tolerance);
    ExpectColour(point, 1749, 2317, Red, 3);
    // The same corner of the plain picture must hold no red; a left edge beyond the right one is
    // the sign of an empty box.
    const Box none = RedBox(plain, 1550, 2150, plain.width - 1, plain.height - 1);
    EXPECT_GT(none.left, none.right) << "the digit picture has no point";

    // Everywhere else the same, allowing for the 16-pixel units the disc
    // touches.
    constexpr int Margin = 16;
    // Differences are counted rather than asserted one by one, so a failure gives a single number
    // that shows how far the pictures diverge.
    int differing = 0;
    for (int y = 0; y < point.height; ++y) {
        for (int x = 0; x < point.width; ++x) {
            // Leaves out the disc and its margin, columns 1603 to 1895 and rows 2173 to 2462,
            // where compression may change neighbouring pixels.
            if (x >= 1619 - Margin && x <= 1879 + Margin && y >= 2189 - Margin && y <= 2446 + Margin)
                continue;
            const Rgb a = plain.At(x, y);
            const Rgb b = point.At(x, y);
            if (std::abs(a.r - b.r) > 2 || std::abs(a.g - b.g) > 2 || std::abs(a.b - b.b) > 2)
                ++differing;
        }
    }
    EXPECT_EQ(differing, 0);
}

INSTANTIATE_TEST_SUITE_P(Digits, DigitPictures, testing::Range(0, 10));

}  // namespace
