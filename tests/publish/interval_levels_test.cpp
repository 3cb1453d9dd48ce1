// The levels per interval that --mqtt-every publishes, fed readings as a run
// takes them, against krx45d-report run on a log of the same readings: every
// field of every interval the same, each interval sent once, none before it
// ended, and an interval a silent meter ended sent without waiting for the
// meter to speak again.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "IntervalCheck.h"
#include "publish/IntervalLevels.h"
#include "report/TimeText.h"

namespace {

struct Taken {
    std::int64_t utcMs;
    std::int32_t offsetMin;
    int tenths;
};

std::int64_t Utc(const std::string& time) { return report::ParseTime(time).value().utcMs; }

// Readings every spacingMs (with a jitter) from start for lengthMs; the level
// wanders as a real one does.
void Readings(std::vector<Taken>& readings, std::int64_t startMs, std::int64_t lengthMs, int spacingMs,
              std::int32_t offsetMin = 60, int jitterMs = 30) {
    std::mt19937 random(static_cast<unsigned>(startMs % 100000));
    std::uniform_int_distribution<int> jitter(-jitterMs, jitterMs);
    std::uniform_int_distribution<int> step(-25, 25);
    int tenths = 600;
    for (std::int64_t at = startMs; at < startMs + lengthMs; at += spacingMs + jitter(random)) {
        tenths = std::clamp(tenths + step(random), 300, 1200);
        readings.push_back({at, offsetMin, tenths});
    }
}

struct Sent {
    std::string payload;
    std::int64_t atMs;  // the clock when it was handed on
};

// The readings fed as a run takes them, the clock looked at every 250 ms
// between them and on to endMs.
std::vector<Sent> Feed(const std::vector<Taken>& readings, std::int64_t endMs) {
    TIntervalLevels levels(60);
    std::vector<Sent> sent;
    std::vector<TIntervalMessage> ended;
    const auto keep = [&](std::int64_t now) {
        for (const TIntervalMessage& message : ended) {
            EXPECT_EQ(message.port, "COM9");
            sent.push_back({message.payload, now});
        }
        ended.clear();
    };
    std::int64_t now = readings.front().utcMs;
    for (const Taken& reading : readings) {
        for (; now < reading.utcMs; now += 250) {
            levels.AddDue(now, ended);
            keep(now);
        }
        levels.Add(report::FormatTime(reading.utcMs, reading.offsetMin), reading.tenths, "COM9", ended);
        keep(reading.utcMs);
    }
    for (; now <= endMs; now += 250) {
        levels.AddDue(now, ended);
        keep(now);
    }
    return sent;
}

struct Case {
    const char* name;
    std::function<std::vector<Taken>()> readings;
    // How long after the last reading the clock runs on.
    std::int64_t afterMs = 120'000;
};

const std::int64_t Nine = Utc("2026-12-17T09:00:17.300+01:00");

const Case Cases[] = {
    {"steady five a second",
     [] {
         std::vector<Taken> r;
         Readings(r, Nine, 200'000, 200);
         return r;
     }},
    {"gaps past max-gap and a silence over whole intervals",
     [] {
         std::vector<Taken> r;
         Readings(r, Nine, 40'000, 200);
         Readings(r, Nine + 42'500, 28'000, 200);
         Readings(r, Nine + 80'500, 20'000, 200);
         Readings(r, Nine + 250'700, 60'000, 200);
         return r;
     }},
    {"a cycle longer than max-gap: every reading stands alone",
     [] {
         std::vector<Taken> r;
         Readings(r, Nine, 200'000, 3000, 60, 200);
         return r;
     }},
    {"spacings near max-gap across interval ends",
     [] {
         std::vector<Taken> r;
         Readings(r, Nine, 200'000, 1900, 60, 250);
         return r;
     }},
    {"summer time begins",
     [] {
         std::vector<Taken> r;
         const std::int64_t change = Utc("2026-03-29T02:00:00.000+01:00");
         Readings(r, change - 90'100, 90'000, 200, 60);
         Readings(r, change + 100, 150'000, 200, 120);
         return r;
     }},
    {"repeats at one instant",
     [] {
         std::vector<Taken> r;
         Readings(r, Nine, 150'000, 300);
         std::vector<Taken> repeated;
         for (std::size_t i = 0; i < r.size(); ++i) {
             repeated.push_back(r[i]);
             if (i % 10 == 3)
                 repeated.push_back(r[i]);
             if (i % 10 == 7)
                 repeated.push_back({r[i].utcMs, r[i].offsetMin, r[i].tenths + 31});
         }
         return repeated;
     }},
    {"the meter stops mid-interval",
     [] {
         std::vector<Taken> r;
         Readings(r, Nine, 95'000, 200);
         return r;
     },
     90'000},
};

TEST(IntervalLevelsTest, IntervalsAreWhatTheReportGivesFromTheLog) {
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Taken> readings = c.readings();
        const std::vector<Sent> sent = Feed(readings, readings.back().utcMs + c.afterMs);

        std::vector<std::string> lines;
        for (const Taken& reading : readings)
            lines.push_back(report_test::Line(report::FormatTime(reading.utcMs, reading.offsetMin), reading.tenths));
        const report_test::ReportTest report;
        const report_test::Outcome outcome = report.RunProgram(
            {"--interval", "1min", "--csv", report.Write("readings.csv", report_test::Log(lines)).string()});
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        const std::vector<report_test::Row> rows = IntervalRows(report_test::CsvRows(outcome.out));
        ASSERT_GE(rows.size(), 2u);

        std::vector<std::string> payloads;
        for (const Sent& message : sent) {
            payloads.push_back(message.payload);
            const std::string endText = IntervalFields(message.payload).at("end");
            const std::int64_t end = Utc(endText);
            // A reading on a clock that changed its offset ends the interval
            // of the old clock at once.
            const bool offsetChanged = std::any_of(readings.begin(), readings.end(), [&](const Taken& reading) {
                return reading.utcMs <= message.atMs && reading.offsetMin != report::ParseTime(endText)->offsetMin;
            });
            if (!offsetChanged) {
                EXPECT_GE(message.atMs, end) << "sent before its interval ended: " << message.payload;
            }
            // A reading after the end, or else the silence, settles it: the
            // next reading or max-gap and a second later at most.
            const auto next = std::find_if(readings.begin(), readings.end(),
                                           [&](const Taken& reading) { return reading.utcMs >= end; });
            const std::int64_t settled = next != readings.end() ? std::min(next->utcMs, end + 3250) : end + 3250;
            EXPECT_LE(message.atMs, settled) << "sent late: " << message.payload;
        }
        EXPECT_EQ(payloads.size(), rows.size());
        ExpectSameAsReport(payloads, rows);
    }
}

// The intervals the program can publish: aligned to the clock, they divide a day.
TEST(IntervalLevelsTest, IntervalsDivideADay) {
    for (const long seconds : {1L, 10L, 15L, 60L, 300L, 900L, 3600L, 86400L})
        EXPECT_TRUE(ValidIntervalSeconds(seconds)) << seconds;
    for (const long seconds : {0L, -60L, 7L, 11L, 3601L, 172800L})
        EXPECT_FALSE(ValidIntervalSeconds(seconds)) << seconds;
}

}  // namespace
