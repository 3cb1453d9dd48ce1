/*
 * Feeds readings, whole numbers in tenths, to the display form and compares the digits with a
 * short text in which "_" marks a blank position. The digits are read both from the visible
 * controls and from the form's own record, and the two must agree. With maximum hold on, the
 * digits keep the largest reading while a label follows the latest. DecomposeReading is tested
 * without a form, through the global it fills.
 */
#include <vector>

#include "form_fixture.h"

namespace {

struct ReadoutCase {
    const char* name;
    std::vector<int> before;
    int reading;
    const char* shown;    // the whole readout afterwards
    const char* touched;  // only the positions whose control the reading made visible
};

void PrintTo(const ReadoutCase& c, std::ostream* os) { *os << c.name; }

// The digits show 271 to 1309 and keep their last number for anything outside. From 1000 on, the
// point goes and the last digit is dropped without rounding, so 1309 shows 130. From 905 to 1005
// the middle digit stays 0, yet its control changes, since the pictures with and without the point
// are separate controls.
const ReadoutCase ReadoutCases[] = {
    {"BelowRangeOnBlank", {}, 270, "___", "___"},
    {"LowestShown", {}, 271, "27.1", "27.1"},
    {"HighestWithPoint", {}, 999, "99.9", "99.9"},
    {"LowestWholeDigits", {}, 1000, "100", "100"},
    {"HighestShownDropsUnits", {}, 1309, "130", "130"},
    {"BelowRangeKeepsDigits", {271}, 270, "27.1", "___"},
    {"AboveRangeKeepsDigits", {271}, 1310, "27.1", "___"},
    {"LargestReadingKeepsDigits", {271}, 65535, "27.1", "___"},
    {"PointGoesOutAtSameMiddleDigit", {905}, 1005, "100", "100"},
    {"PointComesBackAtSameMiddleDigit", {1005}, 905, "90.5", "90.5"},
    {"AllPositionsChange", {995}, 1000, "100", "100"},
    {"SameReadingTwice", {654}, 654, "65.4", "___"},
    {"OnlyUnitsChange", {654}, 658, "65.8", "__8"},
    {"DroppedUnitsChangeNothing", {1000}, 1009, "100", "___"},
};

class ReadoutTest : public DisplayFormTest, public ::testing::WithParamInterface<ReadoutCase> {};

TEST_P(ReadoutTest, ShowsAndChangesOnlyWhatMust) {
    const ReadoutCase& c = GetParam();
    const auto showBefore = [&] {
        for (int reading : c.before)
            Form().ShowReading(reading);
        ASSERT_EQ(VisibleReadout(Form()), RecordedReadout());
    };
    showBefore();
    Form().ShowReading(c.reading);
    EXPECT_EQ(VisibleReadout(Form()), c.shown);
    EXPECT_EQ(RecordedReadout(), c.shown);

    // Again from a blank layout, with every control hidden behind the
    // readout's back: only what the reading itself shows becomes visible.
    Form().LayoutDisplay();
    // This restores the record that the next reading is compared with: after 654 it holds 65.4, so
    // 658 switches on the last position only, "__8".
    showBefore();
    HideAllDigitControls(Form());
    Form().ShowReading(c.reading);
    EXPECT_EQ(VisibleReadout(Form()), c.touched);
}

INSTANTIATE_TEST_SUITE_P(Readings, ReadoutTest, ::testing::ValuesIn(ReadoutCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct MaxHoldCase {
    const char* name;
    std::vector<int> readings;
    const char* shown;
    const char* labelText;
    int maxValue;
};

void PrintTo(const MaxHoldCase& c, std::ostream* os) { *os << c.name; }

// A reading counts toward the maximum only if the digits can show it: in 654, 900, 5000, 700, 1200
// the 5000 is passed over and 1200 wins. The label has no such limits and drops a leading zero, so
// 5 reads ".5".
const MaxHoldCase MaxHoldCases[] = {
    {"HoldsTheLargest", {500, 800, 600}, "80.0", "60.0", 800},
    {"ReadingAboveRangeTakesNoPart", {500, 2000, 700}, "70.0", "70.0", 700},
    {"LowerReadingsAfterOneAboveRangeStillCount", {654, 900, 5000, 700, 1200}, "120", "120.0", 1200},
    {"ReadingsBelowRangeTakeNoPart", {270, 5, 400}, "40.0", "40.0", 400},
    {"HighestShownIsTheLimit", {1309, 1310}, "130", "131.0", 1309},
    {"ZeroKeepsTheMaximum", {500, 0}, "50.0", ".0", 500},
    {"SingleDigitHasNoLeadingZero", {5}, "___", ".5", 0},
    {"TwoDigits", {12}, "___", "1.2", 0},
    {"LargestReading", {65535}, "___", "6553.5", 0},
};

class MaxHoldTest : public DisplayFormTest, public ::testing::WithParamInterface<MaxHoldCase> {};

TEST_P(MaxHoldTest, DigitsHoldTheMaximumWhileTheLabelFollows) {
    const MaxHoldCase& c = GetParam();
    Form().ListBox_Root->SetItemIndex(4);
    Form().ListBox_RootMouseDown(Form().ListBox_Root, mbRight, 0, 10, 10);
    // Switching on shows no label yet; it appears with the next reading, even one the digits
    // cannot show.
    ASSERT_FALSE(Form().Label_DBV->Visible());

    for (int reading : c.readings)
        Form().ShowReading(reading);

    EXPECT_EQ(RecordedReadout(), c.shown);
    EXPECT_EQ(VisibleReadout(Form()), c.shown);
    EXPECT_EQ(Form().Label_DBV->Caption(), c.labelText);
    EXPECT_EQ(MaxValue, c.maxValue);
    EXPECT_TRUE(Form().Label_DBV->Visible());
    EXPECT_TRUE(Form().Label_BD->Visible());
}

INSTANTIATE_TEST_SUITE_P(Readings, MaxHoldTest, ::testing::ValuesIn(MaxHoldCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DecomposeReadingTest, SplitsIntoFourDigitsAndClampsAbove9999) {
    const struct {
        int value;
        std::array<Byte, 4> digits;
    } cases[] = {{7, {0, 0, 0, 7}}, {1234, {1, 2, 3, 4}}, {9999, {9, 9, 9, 9}}, {65535, {9, 9, 9, 9}}};
    for (const auto& c : cases) {
        // The result arrives in ReadingDigits, highest digit first: 7 gives 0, 0, 0, 7, and 65535
        // is held to 9999.
        DecomposeReading(c.value);
        EXPECT_EQ(ReadingDigits, c.digits) << c.value;
    }
}

}  // namespace
