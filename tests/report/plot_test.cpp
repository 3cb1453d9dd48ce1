// The picture: a PNG and an SVG of the asked size, the data's extent on their
// axes, and no line drawn across a gap.
#include <gtest/gtest.h>

#include <QImage>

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

}  // namespace
