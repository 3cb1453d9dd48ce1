// Leq and the percentiles of a random log against a computation of the test's
// own: each reading's duration worked out from the list of times, the
// energy summed reading by reading, the percentiles found by sorting the
// readings by level, not from a histogram.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "report/TimeText.h"
#include "report_fixture.h"

namespace {

using report_test::Line;
using report_test::ReportTest;
using report_test::Row;

struct Sample {
    long long utcMs;
    int tenths;
    double ms = 0;  // what it stands for
};

TEST(RandomLog, LeqAndPercentilesAgreeWithADirectComputation) {
    std::mt19937 random(20261217);
    std::uniform_int_distribution<int> level(300, 1100);
    std::uniform_int_distribution<int> spacing(50, 1900);
    std::uniform_int_distribution<int> gapChance(0, 199);
    std::uniform_int_distribution<int> gap(2001, 30000);
    std::vector<Sample> samples;
    long long utc = report::DaysFromCivil(2026, 12, 17) * 86'400'000LL;
    for (int i = 0; i < 20000; ++i) {
        samples.push_back({utc, level(random)});
        utc += gapChance(random) == 0 ? gap(random) : spacing(random);
    }

    // Durations: the spacing up to 2 s, else the median of those spacings.
    std::vector<long long> spacings;
    for (std::size_t i = 0; i + 1 < samples.size(); ++i)
        if (samples[i + 1].utcMs - samples[i].utcMs <= 2000)
            spacings.push_back(samples[i + 1].utcMs - samples[i].utcMs);
    std::sort(spacings.begin(), spacings.end());
    const double median = (static_cast<double>(spacings[(spacings.size() - 1) / 2]) +
                           static_cast<double>(spacings[spacings.size() / 2])) /
                          2;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const long long next = i + 1 < samples.size() ? samples[i + 1].utcMs - samples[i].utcMs : 1'000'000;
        samples[i].ms = next <= 2000 ? static_cast<double>(next) : median;
    }
    long double energy = 0, total = 0;
    for (const Sample& s : samples) {
        energy += s.ms * std::pow(10.0L, s.tenths / 100.0L);
        total += s.ms;
    }
    const double leq = static_cast<double>(10 * std::log10(energy / total));

    // Percentiles: loudest first, the first level at which the time so far
    // reaches x % (all readings of one level at once).
    std::vector<Sample> loudestFirst = samples;
    std::sort(loudestFirst.begin(), loudestFirst.end(),
              [](const Sample& a, const Sample& b) { return a.tenths > b.tenths; });
    const auto percentile = [&](int percent) {
        long double sum = 0;
        for (std::size_t i = 0; i < loudestFirst.size(); ++i) {
            sum += loudestFirst[i].ms;
            const bool levelEnds = i + 1 == loudestFirst.size() || loudestFirst[i + 1].tenths != loudestFirst[i].tenths;
            if (levelEnds && sum * 100 >= percent * total)
                return loudestFirst[i].tenths;
        }
        return -1;
    };

    std::vector<std::string> lines;
    for (const Sample& s : samples)
        lines.push_back(Line(report::FormatTime(s.utcMs, 60), s.tenths));
    ReportTest test;
    const std::vector<Row> rows = test.Csv(lines);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NEAR(std::stod(rows[0].at("Leq")), leq, 0.05 + 1e-9);
    EXPECT_NEAR(std::stod(rows[0].at("covered_s")), static_cast<double>(total) / 1000, 0.0005 + 1e-9);
    const std::vector<std::pair<std::string, int>> percentiles{
        {"L5", 5}, {"L10", 10}, {"L50", 50}, {"L90", 90}, {"L95", 95}};
    for (const auto& [column, percent] : percentiles) {
        const int tenths = percentile(percent);
        EXPECT_EQ(rows[0].at(column), std::to_string(tenths / 10) + "." + std::to_string(tenths % 10)) << column;
    }
    EXPECT_NE(rows[0].at("gaps"), "0");
}

}  // namespace
