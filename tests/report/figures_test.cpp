// The figures of small logs, each worked out by hand: a constant level, two
// levels with equal time, gaps and the median spacing, the threshold,
// interval boundaries, a change of summer time, day-evening-night over 24
// hours, several ports and the selection by time; and the text for people.
#include <gtest/gtest.h>

#include "report/SpacingMedian.h"
#include "report_fixture.h"

namespace {

using report_test::Line;
using report_test::ReportTest;
using report_test::Row;

// Times of 2026-12-17 on a clock at +01:00.
std::string At(const std::string& clock) { return "2026-12-17T" + clock + "+01:00"; }

struct FiguresCase {
    const char* name;
    std::vector<std::string> lines;
    std::vector<std::string> arguments;
    // Row index (0 is the first port over the whole selection) and the
    // columns expected in it.
    std::vector<std::pair<std::size_t, Row>> expected;
    std::size_t rows;
};

const std::vector<FiguresCase> Cases{
    {"constant level",
     {Line(At("09:00:00.000"), 650), Line(At("09:00:01.000"), 650), Line(At("09:00:02.000"), 650)},
     {},
     {{0,
       {{"port", "COM9"},
        {"start", At("09:00:00.000")},
        {"end", At("09:00:03.000")},
        {"readings", "3"},
        {"covered_s", "3.000"},
        {"coverage_pct", "100.0"},
        {"gaps", "0"},
        {"Leq", "65.0"},
        {"Lmax", "65.0"},
        {"Lmax_time", At("09:00:00.000")},
        {"Lmin", "65.0"},
        {"Lmin_time", At("09:00:00.000")},
        {"L5", "65.0"},
        {"L50", "65.0"},
        {"L95", "65.0"},
        {"above_s", ""},
        {"exceedances", ""},
        {"Ld", "65.0"},
        {"Le", ""},
        {"Ln", ""},
        {"Lden", ""}}}},
     1},
    // 10·lg((10^6 + 10^7) / 2) = 67.40; 70 dB holds half the time, so L50 is 70.
    {"60 and 70 dB for equal time",
     {Line(At("09:00:00.000"), 600), Line(At("09:00:01.000"), 700), Line(At("09:00:02.000"), 600),
      Line(At("09:00:03.000"), 700)},
     {},
     {{0,
       {{"Leq", "67.4"},
        {"L5", "70.0"},
        {"L10", "70.0"},
        {"L50", "70.0"},
        {"L90", "60.0"},
        {"L95", "60.0"},
        {"Lmax", "70.0"},
        {"Lmax_time", At("09:00:01.000")},
        {"Lmin_time", At("09:00:00.000")},
        {"covered_s", "4.000"}}}},
     1},
    // Spacings 1, 1, 8, 1 s: the 8 s one is a gap; the reading before it and
    // the last stand for the median, 1 s. 3 s at 60 dB and 2 s at 70 dB:
    // 10·lg((3·10^6 + 2·10^7) / 5) = 66.63; the span is 0 to 12 s.
    {"a gap longer than max-gap",
     {Line(At("09:00:00.000"), 600), Line(At("09:00:01.000"), 600), Line(At("09:00:02.000"), 600),
      Line(At("09:00:10.000"), 700), Line(At("09:00:11.000"), 700)},
     {},
     {{0,
       {{"readings", "5"},
        {"covered_s", "5.000"},
        {"coverage_pct", "41.7"},
        {"gaps", "1"},
        {"Leq", "66.6"},
        {"end", At("09:00:12.000")},
        {"L10", "70.0"},
        {"L50", "60.0"}}}},
     1},
    // Spacings 0.5, 0.5, 1.5 s and a gap: the median is 0.5 s (the mean would
    // be 0.83). Covered 0.5 + 0.5 + 1.5 + 0.5 + 0.5 = 3.5 s, 0.5 s of it at
    // 80 dB: 10·lg((3·10^6 + 0.5·10^8) / 3.5) = 71.80; the span is 10.5 s.
    {"the median spacing for a reading before a gap and the last",
     {Line(At("09:00:00.000"), 600), Line(At("09:00:00.500"), 600), Line(At("09:00:01.000"), 600),
      Line(At("09:00:02.500"), 600), Line(At("09:00:10.000"), 800)},
     {},
     {{0, {{"covered_s", "3.500"}, {"coverage_pct", "33.3"}, {"Leq", "71.8"}, {"end", At("09:00:10.500")}}}},
     1},
    // A longer max-gap makes the 8 s spacing count: 0 to 10 s at 60 dB, then
    // 10 to 11 s at 70 dB (the median of 1, 1, 8 and 1 s is 1 s).
    {"max-gap given",
     {Line(At("09:00:00.000"), 600), Line(At("09:00:01.000"), 600), Line(At("09:00:02.000"), 600),
      Line(At("09:00:10.000"), 700)},
     {"--max-gap", "10"},
     {{0, {{"covered_s", "11.000"}, {"gaps", "0"}, {"coverage_pct", "100.0"}, {"L10", "60.0"}}}},
     1},
    // Above 85 dB: the 2nd, 3rd and last reading, 1 s each; two runs.
    {"threshold",
     {Line(At("09:00:00.000"), 800), Line(At("09:00:01.000"), 900), Line(At("09:00:02.000"), 900),
      Line(At("09:00:03.000"), 800), Line(At("09:00:04.000"), 900)},
     {"--threshold", "85"},
     {{0, {{"above_s", "3.000"}, {"exceedances", "2"}}}},
     1},
    // A gap ends a run: 90 dB throughout, but two runs.
    {"a gap ends an exceedance",
     {Line(At("09:00:00.000"), 900), Line(At("09:00:01.000"), 900), Line(At("09:00:05.000"), 900)},
     {"--threshold", "85"},
     {{0, {{"above_s", "3.000"}, {"exceedances", "2"}, {"gaps", "1"}}}},
     1},
    // Above means above: a level equal to the threshold is not.
    {"a level at the threshold is not above it",
     {Line(At("09:00:00.000"), 900), Line(At("09:00:01.000"), 900)},
     {"--threshold", "90.0"},
     {{0, {{"above_s", "0.000"}, {"exceedances", "0"}}}},
     1},
    // Above 85 dB from 09:00:58.5 to 09:01:00.5 and from 09:01:01.5 to
    // 09:01:02.5: an exceedance counts in the row where it starts, its time
    // above in the rows as it falls (1.5 s before the minute, 0.5 s after).
    {"an exceedance across an interval boundary",
     {Line(At("09:00:57.500"), 800), Line(At("09:00:58.500"), 900), Line(At("09:00:59.500"), 900),
      Line(At("09:01:00.500"), 800), Line(At("09:01:01.500"), 900), Line(At("09:01:02.500"), 800)},
     {"--interval", "1min", "--threshold", "85"},
     {{0, {{"above_s", "3.000"}, {"exceedances", "2"}}},
      {1, {{"start", At("09:00:00.000")}, {"readings", "3"}, {"above_s", "1.500"}, {"exceedances", "1"}}},
      {2, {{"start", At("09:01:00.000")}, {"readings", "3"}, {"above_s", "1.500"}, {"exceedances", "1"}}}},
     3},
    // The first reading stands for 09:00:59.5 to 09:01:00.5: half a second in
    // each minute. The second minute: 0.5 s at 60 dB, 1 s at 70 dB:
    // 10·lg((0.5·10^6 + 10^7) / 1.5) = 68.45.
    {"an interval boundary splits a reading",
     {Line(At("09:00:59.500"), 600), Line(At("09:01:00.500"), 700)},
     {"--interval", "1min"},
     {{0, {{"covered_s", "2.000"}}},
      {1,
       {{"start", At("09:00:00.000")},
        {"end", At("09:01:00.000")},
        {"readings", "1"},
        {"covered_s", "0.500"},
        {"coverage_pct", "0.8"},
        {"Leq", "60.0"},
        {"Lmax", "60.0"}}},
      {2,
       {{"start", At("09:01:00.000")},
        {"end", At("09:02:00.000")},
        {"readings", "1"},
        {"covered_s", "1.500"},
        {"Leq", "68.5"},
        {"Lmax", "70.0"},
        {"Lmin", "70.0"},
        {"L10", "70.0"},
        {"L90", "60.0"}}}},
     3},
    // The clocks go forward at 02:00 (+01:00) to 03:00 (+02:00): the two
    // readings are one second apart, and each hour of the local clock is a row.
    {"summer time begins between two readings",
     {Line("2026-03-29T01:59:59.000+01:00", 600), Line("2026-03-29T03:00:00.000+02:00", 700)},
     {"--interval", "1h"},
     {{0, {{"covered_s", "2.000"}, {"gaps", "0"}, {"Leq", "67.4"}, {"end", "2026-03-29T03:00:01.000+02:00"}}},
      {1,
       {{"start", "2026-03-29T01:00:00.000+01:00"},
        {"end", "2026-03-29T02:00:00.000+01:00"},
        {"covered_s", "1.000"},
        {"Leq", "60.0"}}},
      {2,
       {{"start", "2026-03-29T03:00:00.000+02:00"},
        {"end", "2026-03-29T04:00:00.000+02:00"},
        {"covered_s", "1.000"},
        {"Leq", "70.0"}}}},
     3},
    // The day of the change to winter time has 25 hours on the local clock.
    {"a day interval across the end of summer time",
     {Line("2026-10-25T00:30:00.000+02:00", 600), Line("2026-10-25T00:30:01.000+02:00", 600),
      Line("2026-10-25T12:00:00.000+01:00", 600), Line("2026-10-25T12:00:01.000+01:00", 600)},
     {"--interval", "1d"},
     {{1,
       {{"start", "2026-10-25T00:00:00.000+02:00"},
        {"end", "2026-10-26T00:00:00.000+01:00"},
        {"readings", "4"},
        {"covered_s", "4.000"},
        {"coverage_pct", "0.0"}}}},
     2},
    // Two ports, each on its own, COM9 before COM10.
    {"each port on its own",
     {Line(At("09:00:00.000"), 600, "COM10"), Line(At("09:00:00.000"), 500, "COM9"),
      Line(At("09:00:01.000"), 600, "COM10"), Line(At("09:00:01.000"), 500, "COM9")},
     {},
     {{0, {{"port", "COM9"}, {"Leq", "50.0"}, {"readings", "2"}}},
      {1, {{"port", "COM10"}, {"Leq", "60.0"}, {"readings", "2"}}}},
     2},
    {"one port asked for",
     {Line(At("09:00:00.000"), 600, "COM10"), Line(At("09:00:00.000"), 500, "COM9"),
      Line(At("09:00:01.000"), 600, "COM10")},
     {"--port", "COM10"},
     {{0, {{"port", "COM10"}, {"readings", "2"}}}},
     1},
    // A meter of a monitor is reported by its name like a port.
    {"a meter by its name",
     {Line(At("09:00:00.000"), 600, "hall_2-east"), Line(At("09:00:01.000"), 600, "hall_2-east")},
     {"--port", "hall_2-east"},
     {{0, {{"port", "hall_2-east"}, {"readings", "2"}}}},
     1},
    // The display shows 27.1 to 130.9 dB: what lies outside is counted apart.
    {"readings outside the display",
     {Line(At("09:00:00.000"), 270), Line(At("09:00:01.000"), 271), Line(At("09:00:02.000"), 1309),
      Line(At("09:00:03.000"), 1310)},
     {},
     {{0, {{"outside_display", "2"}, {"readings", "4"}, {"Lmin", "27.0"}, {"Lmax", "131.0"}}}},
     1},
    // The last column tells the whole selection from an interval; the
    // columns before it are those of the first version, in their order.
    {"row kinds",
     {Line(At("09:00:59.000"), 600), Line(At("09:01:00.000"), 600), Line(At("09:01:00.500"), 600)},
     {"--interval", "1min"},
     {{0, {{"row", "selection"}, {"median_spacing_s", "0.750"}}},
      {1, {{"row", "interval"}, {"start", At("09:00:00.000")}}},
      {2, {{"row", "interval"}, {"start", At("09:01:00.000")}}}},
     3},
    // From 09:00:01 on the local clock, to 09:00:03 as an instant in UTC.
    {"only a period",
     {Line(At("09:00:00.000"), 500), Line(At("09:00:01.000"), 600), Line(At("09:00:02.000"), 600),
      Line(At("09:00:03.000"), 500)},
     {"--from", "2026-12-17T09:00:01", "--to", "2026-12-17T08:00:03Z"},
     {{0, {{"start", At("09:00:01.000")}, {"readings", "2"}, {"Leq", "60.0"}, {"Lmin", "60.0"}}}},
     1},
};

void PrintTo(const FiguresCase& c, std::ostream* out) { *out << c.name; }

class FiguresTest : public ::testing::TestWithParam<FiguresCase>, protected ReportTest {};

TEST_P(FiguresTest, MatchesTheHandComputedFigures) {
    const FiguresCase& c = GetParam();
    const std::vector<Row> rows = Csv(c.lines, c.arguments);
    ASSERT_EQ(rows.size(), c.rows);
    for (const auto& [index, expected] : c.expected)
        for (const auto& [column, value] : expected)
            EXPECT_EQ(rows[index].at(column), value) << "row " << index << ", " << column;
}

INSTANTIATE_TEST_SUITE_P(Logs, FiguresTest, ::testing::ValuesIn(Cases), [](const auto& info) {
    std::string name = info.param.name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
});

// The median of the spacings, as a reading before a gap asks for it at any
// moment: exact over short spacings, long ones (a slow poll cycle with a long
// max-gap) and both.
TEST(SpacingMedian, IsExactAtEveryStep) {
    struct Case {
        const char* name;
        std::int64_t maxGapMs;
        std::vector<std::int64_t> spacings;
        std::vector<double> medians;  // after each spacing
    };
    const std::vector<Case> cases{
        {"none yet", 2000, {}, {}},
        {"short", 2000, {200, 400, 0, 2000}, {200, 300, 200, 300}},
        {"long", 86'400'000, {90'000, 60'001, 3'600'000, 90'500}, {90'000, 75'000.5, 90'000, 90'250}},
        {"short and long", 86'400'000, {200, 61'000, 59'999, 61'000, 61'999}, {200, 30'600, 59'999, 60'499.5, 61'000}},
        {"alternating at max-gap", 60'000, {60'000, 60'000, 59'999}, {60'000, 60'000, 60'000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        report::SpacingMedian median(c.maxGapMs);
        EXPECT_EQ(median.Median(), static_cast<double>(c.maxGapMs));
        for (std::size_t i = 0; i < c.spacings.size(); ++i) {
            median.Add(c.spacings[i]);
            EXPECT_EQ(median.Median(), c.medians[i]) << "after " << i + 1;
        }
        // A copy has the counts so far and goes on alone.
        report::SpacingMedian copy(median);
        EXPECT_EQ(copy.Median(), median.Median());
        copy.Add(0);
        copy.Add(0);
        EXPECT_EQ(median.Median(), c.medians.empty() ? static_cast<double>(c.maxGapMs) : c.medians.back());
        EXPECT_LE(copy.Median(), median.Median());
    }
}

// The text for people, line by line, from small logs worked out by hand.
struct TextCase {
    const char* name;
    std::vector<std::string> lines;
    std::vector<std::string> arguments;
    std::vector<std::string> expectedLines;
};

std::string HourlyLine(int hour, int tenths) {
    return Line(At((hour < 10 ? "0" : "") + std::to_string(hour) + ":00:00.000"), tenths);
}

// By day 07-19 at 60 dB, 19-20 and 20-21 at 55 dB, then a gap, and 23-24 at
// 50 dB: Ld on all 12 hours of the day, Le on 2 of 4 (not less than half), Ln
// on 1 of 8 (less); the Leq 10·lg((12·10^6 + 2·10^5.5 + 10^5) / 15) = 59.29.
std::vector<std::string> ADayOfPeriods() {
    std::vector<std::string> lines;
    for (int hour = 7; hour < 19; ++hour)
        lines.push_back(HourlyLine(hour, 600));
    lines.push_back(HourlyLine(19, 550));
    lines.push_back(HourlyLine(20, 550));
    lines.push_back(HourlyLine(23, 500));
    return lines;
}

const std::vector<TextCase> TextCases{
    // Spacings 0.5, 0.5 and 1 s: the median is 0.5 s. 26.0 dB is below what
    // the display shows.
    {"polled values and a reading outside the display",
     {Line(At("09:00:00.000"), 600), Line(At("09:00:00.500"), 600), Line(At("09:00:01.000"), 260),
      Line(At("09:00:02.000"), 600)},
     {},
     {"Levels in dB as weighted by the meter. Each reading is the level the meter displayed when it was polled,",
      "standing for the time to the next reading: the figures are computed from these, not integrated by the meter.",
      "  Readings         4, 0.500 s apart (median)",
      "  Outside display  1 reading below 27.1 or above 130.9 dB, counted in the figures; the first at "
      "2026-12-17T09:00:01.000+01:00"}},
    // 50, 60 and 70 dB for a second each: Leq 10·lg((10^5 + 10^6 + 10^7) / 3)
    // = 65.68; 3 s of the minute covered, in seconds.
    {"a minute row of three seconds",
     {Line(At("09:00:57.000"), 500), Line(At("09:00:58.000"), 600), Line(At("09:00:59.000"), 700)},
     {"--interval", "1min"},
     {"  Intervals of 1min",
      "  start                          end                            readings      covered  coverage   Leq,1min   "
      "Lmax   Lmin    L10    L50    L90",
      "  2026-12-17T09:00:00.000+01:00  2026-12-17T09:01:00.000+01:00         3      3.000 s     5.0 %       65.7   "
      "70.0   50.0   70.0   60.0   50.0"}},
    // Two readings standing for half an hour each: Leq 10·lg((10^6 + 10^7) / 2)
    // = 67.40, 70 dB half the time is L50; covered time in hours as well.
    {"an hour row",
     {Line(At("09:00:00.000"), 600), Line(At("09:30:00.000"), 700)},
     {"--interval", "1h", "--max-gap", "1800"},
     {"  Covered          3600.000 s (1.0 h) of 3600.000 s (1.0 h) (100.0 %), 0 gaps", "  Intervals of 1h",
      "  start                          end                            readings              covered  coverage     "
      "Leq,1h   Lmax   Lmin    L10    L50    L90",
      "  2026-12-17T09:00:00.000+01:00  2026-12-17T10:00:00.000+01:00         2   3600.000 s   1.00 h   100.0 %       "
      "67.4   70.0   60.0   70.0   70.0   60.0"}},
    // 15 of 24 hours covered; Lden 10·lg((12·10^6 + 4·10^6 + 8·10^6) / 24) =
    // 60.0 rests on a night less than half covered.
    {"a day row with its periods",
     ADayOfPeriods(),
     {"--interval", "1d", "--max-gap", "3600"},
     {"  Intervals of 1d; * marks a level whose period is less than half covered",
      "  2026-12-17T00:00:00.000+01:00  2026-12-18T00:00:00.000+01:00        15  54000.000 s  15.00 h    62.5 %       "
      "59.3   60.0   50.0   60.0   60.0   55.0   60.0 100.0 %    55.0  50.0 %    50.0  12.5 %*   60.0*"}},
};

void PrintTo(const TextCase& c, std::ostream* out) { *out << c.name; }

class TextTest : public ::testing::TestWithParam<TextCase>, protected ReportTest {};

TEST_P(TextTest, HasTheHandComputedLines) {
    const TextCase& c = GetParam();
    std::vector<std::string> arguments = c.arguments;
    arguments.push_back(Write("log.csv", report_test::Log(c.lines)).string());
    const report_test::Outcome outcome = ReportTest::Run(arguments);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const std::string text = "\n" + outcome.out;
    for (const std::string& line : c.expectedLines)
        EXPECT_NE(text.find("\n" + line + "\n"), std::string::npos) << line << "\nin\n" << outcome.out;
}

INSTANTIATE_TEST_SUITE_P(Logs, TextTest, ::testing::ValuesIn(TextCases), [](const auto& info) {
    std::string name = info.param.name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
});

// A reading each hour of a day, 60 dB by day (07-19), 55 dB in the evening
// (19-23), 50 dB at night: Ld 60, Le 55, Ln 50, and Lden
// 10·lg((12·10^6 + 4·10^6 + 8·10^6) / 24) = 60.0; the Leq
// 10·lg((12·10^6 + 4·10^5.5 + 8·10^5) / 24) = 57.68.
TEST(DayEveningNight, FromA24HourLog) {
    ReportTest test;
    std::vector<std::string> lines;
    for (int hour = 0; hour < 24; ++hour) {
        const int tenths = hour >= 7 && hour < 19 ? 600 : hour >= 19 && hour < 23 ? 550 : 500;
        lines.push_back(Line(At((hour < 10 ? "0" : "") + std::to_string(hour) + ":00:00.000"), tenths));
    }
    const std::vector<Row> rows = test.Csv(lines, {"--max-gap", "3600"});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("Ld"), "60.0");
    EXPECT_EQ(rows[0].at("Le"), "55.0");
    EXPECT_EQ(rows[0].at("Ln"), "50.0");
    EXPECT_EQ(rows[0].at("Lden"), "60.0");
    EXPECT_EQ(rows[0].at("Leq"), "57.7");
    EXPECT_EQ(rows[0].at("covered_s"), "86400.000");
    for (const char* coverage : {"Ld_coverage_pct", "Le_coverage_pct", "Ln_coverage_pct"})
        EXPECT_EQ(rows[0].at(coverage), "100.0") << coverage;
}

// Ten minutes of night, then a minute of the first ten of the day: Ln rests
// on the whole of its part of the span, Ld on a tenth, and says so.
TEST(DayEveningNight, EachPeriodHasItsCoverage) {
    ReportTest test;
    std::vector<std::string> lines;
    const auto clock = [](int minute, int second) {
        return At(std::string(minute < 60 ? "06:" : "07:") + (minute % 60 < 10 ? "0" : "") +
                  std::to_string(minute % 60) + ":" + (second < 10 ? "0" : "") + std::to_string(second) + ".000");
    };
    for (int minute = 50; minute < 60; ++minute)
        for (int second = 0; second < 60; ++second)
            lines.push_back(Line(clock(minute, second), 500));
    for (int second = 0; second < 60; ++second)
        lines.push_back(Line(clock(69, second), 600));
    const std::vector<Row> rows = test.Csv(lines);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("end"), At("07:10:00.000"));
    EXPECT_EQ(rows[0].at("Ln_coverage_pct"), "100.0");
    EXPECT_EQ(rows[0].at("Ld_coverage_pct"), "10.0");
    EXPECT_EQ(rows[0].at("Le_coverage_pct"), "0.0");
    const std::string log = test.Write("periods.csv", report_test::Log(lines)).string();
    const report_test::Outcome text = test.Run({log});
    EXPECT_NE(text.out.find("Ld (07-19)       60.0 dB, 10.0 % of the period covered (less than half)"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("Ln (23-07)       50.0 dB, 100.0 % of the period covered\n"), std::string::npos)
        << text.out;
}

// The text for people says which periods are missing; the CSV leaves Lden empty.
TEST(DayEveningNight, NamesTheMissingPeriods) {
    ReportTest test;
    const std::string log =
        test.Write("day.csv", report_test::Log({Line(At("09:00:00.000"), 600), Line(At("09:00:01.000"), 600)}))
            .string();
    const report_test::Outcome text = test.Run({log});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("Lden             not given: no evening and night readings"), std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("Leq              60.0 dB"), std::string::npos) << text.out;
}

}  // namespace
