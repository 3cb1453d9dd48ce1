// The picture: a PNG and an SVG of the asked size, the data's extent on their
// axes, and no line drawn across a gap.
#include <gtest/gtest.h>

#include <QImage>

#include <regex>

#include "report/TimeText.h"

#include "report_fixture.h"

namespace {

using report_test::Line;
using report_test::Log;
using report_test::ReportTest;

// A minute of readings between 42 and 87 dB, a minute without, another minute.
std::string TwoMinutesWithAGap() {
    std::vector<std::string> lines;
    for (const int minute : {0, 2})
        for (int second = 0; second < 60; ++second)
            lines.push_back(Line("2026-12-17T09:0" + std::to_string(minute) + ":" + (second < 10 ? "0" : "") +
                                     std::to_string(second) + ".000+01:00",
                                 second % 2 ? 870 : 420));
    return Log(lines);
}

bool IsLevelRed(QRgb pixel) { return qRed(pixel) > 150 && qGreen(pixel) < 110 && qBlue(pixel) < 110; }

int RedPixelsInColumns(const QImage& image, int from, int to) {
    int count = 0;
    for (int x = from; x < to; ++x)
        for (int y = 0; y < image.height(); ++y)
            count += IsLevelRed(image.pixel(x, y)) ? 1 : 0;
    return count;
}

TEST(Plot, PngOfTheAskedSizeWithAGapLeftOpen) {
    ReportTest test;
    const std::string log = test.Write("log.csv", TwoMinutesWithAGap()).string();
    const std::string picture = (test.Folder() / "level.png").string();
    const report_test::Outcome outcome = test.RunProgram({"--plot", picture, "--threshold", "85", log});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    QImage image;
    ASSERT_TRUE(image.load(QString::fromStdString(picture), "PNG"));
    EXPECT_EQ(image.size(), QSize(1600, 1000));
    // The level is drawn over the first and the last third of the time, not
    // in the minute between.
    EXPECT_GT(RedPixelsInColumns(image, 300, 340), 100);
    EXPECT_GT(RedPixelsInColumns(image, 1300, 1340), 100);
    EXPECT_EQ(RedPixelsInColumns(image, 760, 840), 0);
}

TEST(Plot, SvgOfTheAskedSizeWithTheDataExtentOnItsAxes) {
    ReportTest test;
    const std::string log = test.Write("log.csv", TwoMinutesWithAGap()).string();
    const std::string picture = (test.Folder() / "level.svg").string();
    const report_test::Outcome outcome = test.RunProgram({"--plot", picture, "--interval", "1min", log});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const std::string svg = report_test::FileText(picture);
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    EXPECT_NE(svg.find("viewBox=\"0 0 1600 1000\""), std::string::npos);
    EXPECT_NE(svg.find("</svg>"), std::string::npos);
    // 42 to 87 dB: the level axis runs from 40 to 90 dB; the time axis from
    // the first reading to the end of the last.
    for (const char* label : {">40 dB<", ">90 dB<", ">09:00:00<", ">09:03:00<", "Leq per 1min", "COM9"})
        EXPECT_NE(svg.find(label), std::string::npos) << label;
    EXPECT_EQ(svg.find(">30 dB<"), std::string::npos);
    EXPECT_EQ(svg.find(">100 dB<"), std::string::npos);
}

// The left end of each text drawn with exactly this content: its x.
std::vector<double> TextLefts(const std::string& svg, const std::string& text) {
    std::vector<double> lefts;
    const std::regex element("<text[^>]* x=\"([-0-9.]+)\"[^>]*>" + text + "</text>");
    for (auto match = std::sregex_iterator(svg.begin(), svg.end(), element); match != std::sregex_iterator(); ++match)
        lefts.push_back(std::stod((*match)[1]));
    return lefts;
}

std::size_t Count(const std::string& svg, const std::regex& label) {
    return static_cast<std::size_t>(
        std::distance(std::sregex_iterator(svg.begin(), svg.end(), label), std::sregex_iterator()));
}

class PictureText : public ::testing::Test, protected ReportTest {
protected:
    // The SVG of these readings, with further arguments.
    std::string Svg(const std::vector<std::string>& lines, std::vector<std::string> arguments = {}) {
        arguments.insert(arguments.end(), {"--plot", "level.svg", Write("log.csv", Log(lines)).string()});
        const report_test::Outcome outcome = RunProgram(arguments);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        return report_test::FileText(Folder() / "level.svg");
    }
};

// A reading an hour for a year (the last standing for its hour): the title
// and the ticks name the year, and
// the ticks are months, few enough to stand side by side.
TEST_F(PictureText, AYearShowsItsYearWithMonthTicks) {
    std::vector<std::string> lines;
    const long long start = report::DaysFromCivil(2026, 1, 1) * 86'400'000LL - 3'600'000LL;
    for (long long hour = 0; hour < 365 * 24; ++hour)
        lines.push_back(Line(report::FormatTime(start + hour * 3'600'000LL, 60), 500 + hour % 200));
    const std::string svg = Svg(lines, {"--max-gap", "3600"});
    EXPECT_NE(svg.find("Sound level, COM9, 01.01.2026 00:00:00 to 01.01.2027 00:00:00"), std::string::npos);
    const std::size_t months = Count(svg, std::regex(">(0[1-9]|1[0-2])\\.2026<"));
    EXPECT_GE(months, 4u);
    EXPECT_LE(months, 12u);
    EXPECT_NE(svg.find(">07.2026<"), std::string::npos);
}

// Across the end of summer time each tick is labelled in the local time in
// force at it: the last reading, 05:59 on the winter clock, has no 07:00
// tick after it.
TEST_F(PictureText, TicksFollowTheChangeOfTheClock) {
    std::vector<std::string> lines;
    const long long start = report::DaysFromCivil(2026, 10, 24) * 86'400'000LL + 22 * 3'600'000LL;
    const long long change = report::DaysFromCivil(2026, 10, 25) * 86'400'000LL + 3'600'000LL;
    for (long long minute = 0; minute < 7 * 60; ++minute) {
        const long long at = start + minute * 60'000LL;
        lines.push_back(Line(report::FormatTime(at, at < change ? 120 : 60), 600));
    }
    const std::string svg = Svg(lines);
    EXPECT_NE(svg.find("local time, UTC+02:00 to UTC+01:00"), std::string::npos);
    EXPECT_NE(svg.find(">05:00<"), std::string::npos);
    EXPECT_EQ(svg.find(">07:00<"), std::string::npos);
}

// A constant 60.0 dB and a threshold of 140 dB lie inside the frame: the
// level axis reaches beyond both.
TEST_F(PictureText, LevelsAndTheThresholdStayOffTheFrame) {
    std::vector<std::string> lines;
    for (int second = 0; second < 60; ++second)
        lines.push_back(Line(
            "2026-12-17T09:00:" + std::string(second < 10 ? "0" : "") + std::to_string(second) + ".000+01:00", 600));
    const std::string constant = Svg(lines);
    EXPECT_NE(constant.find(">50 dB<"), std::string::npos);
    EXPECT_NE(constant.find(">70 dB<"), std::string::npos);
    const std::string threshold = Svg(lines, {"--threshold", "140"});
    EXPECT_NE(threshold.find(">150 dB<"), std::string::npos);
}

// The last time label ends inside the picture: "09:03:00" is 70 px wide in
// the picture's font (digits of 10 px, colons of 5).
TEST_F(PictureText, TheLastTimeLabelIsWhole) {
    std::vector<std::string> lines;
    for (int second = 0; second <= 180; ++second)
        lines.push_back(
            Line(report::FormatTime(
                     report::DaysFromCivil(2026, 12, 17) * 86'400'000LL + 8 * 3'600'000LL + second * 1000LL, 60),
                 600));
    const std::string svg = Svg(lines);
    const std::vector<double> lefts = TextLefts(svg, "09:03:00");
    ASSERT_EQ(lefts.size(), 1u) << svg.substr(0, 300);
    EXPECT_LE(lefts[0] + 70, 1600);
}

}  // namespace
