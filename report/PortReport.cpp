/*
 * Builds one port's figures by booking each reading's time only once the next reading shows how
 * long it stood. Add settles the pending reading, counts the new one and leaves it pending; Settle
 * books the time in the totals of the whole selection and, when intervals are on, spreads it over
 * the interval rows. Finish settles the last reading, closes the open interval and computes the
 * figures of the whole. Readings must come in time order, and Finish once, after the last Add.
 */
#include "report/PortReport.h"

#include <algorithm>
#include <cmath>

namespace report {

DayPeriod PeriodOf(std::int64_t localMs) {
    // The remainder of a time before 1970 is negative, so a day is added: -1 ms becomes
    // 23:59:59.999, which is Night.
    std::int64_t inDay = localMs % MsPerDay;
    if (inDay < 0)
        inDay += MsPerDay;
    const std::int64_t hour = inDay / MsPerHour;
    if (hour >= 7 && hour < 19)
        return DayPeriod::Day;
    if (hour >= 19 && hour < 23)
        return DayPeriod::Evening;
    return DayPeriod::Night;
}

// Adds up the first day's part, the last day's part and the whole days between, so a long span
// costs no more than a short one. From 18:00 to 08:00 the next day gives Day 2 h, Evening 4 h and
// Night 8 h.
std::array<double, DayPeriods> PeriodSpansMs(std::int64_t localStartMs, std::int64_t localEndMs) {
    // The periods of one day in order, by their hour of start and end.
    struct Stretch {
        DayPeriod period;
        std::int64_t from;
        std::int64_t to;
    };
    static constexpr std::array<Stretch, 4> Day{{{DayPeriod::Night, 0, 7 * MsPerHour},
                                                 {DayPeriod::Day, 7 * MsPerHour, 19 * MsPerHour},
                                                 {DayPeriod::Evening, 19 * MsPerHour, 23 * MsPerHour},
                                                 {DayPeriod::Night, 23 * MsPerHour, MsPerDay}}};
    std::array<double, DayPeriods> spans{};
    if (localEndMs <= localStartMs)
        return spans;
    // Rounds down before 1970 too, where plain division would round towards zero: -1 ms lies in
    // day -1, not day 0.
    const auto dayOf = [](std::int64_t ms) { return (ms >= 0 ? ms : ms - MsPerDay + 1) / MsPerDay; };
    const std::int64_t firstDay = dayOf(localStartMs);
    // The end is exclusive, so a span ending at midnight has its last day before that midnight and
    // no empty part after it.
    const std::int64_t lastDay = dayOf(localEndMs - 1);
    const std::int64_t wholeDays = std::max<std::int64_t>(0, lastDay - firstDay - 1);
    const auto addPart = [&spans](std::int64_t from, std::int64_t to) {  // within one day
        for (const Stretch& stretch : Day)
            spans[static_cast<std::size_t>(stretch.period)] +=
                static_cast<double>(std::max<std::int64_t>(0, std::min(to, stretch.to) - std::max(from, stretch.from)));
    };
    const std::int64_t firstDayStart = firstDay * MsPerDay;
    const std::int64_t lastDayStart = lastDay * MsPerDay;
    if (firstDay == lastDay) {
        addPart(localStartMs - firstDayStart, localEndMs - firstDayStart);
        return spans;
    }
    addPart(localStartMs - firstDayStart, MsPerDay);
    addPart(0, localEndMs - lastDayStart);
    for (const Stretch& stretch : Day)
        spans[static_cast<std::size_t>(stretch.period)] +=
            static_cast<double>(wholeDays) * static_cast<double>(stretch.to - stretch.from);
    return spans;
}

double DayEveningNight(double day, double evening, double night) {
    // Averages energies, not decibels, weighted by the 12, 4 and 8 hours of the periods, with 5 dB
    // added to the evening and 10 dB to the night. Levels of 60, 55 and 50 thus weigh the same and
    // give 60.
    const double energy = (12 * std::pow(10.0, day / 10) + 4 * std::pow(10.0, (evening + 5) / 10) +
                           8 * std::pow(10.0, (night + 10) / 10)) /
                          24;
    return 10 * std::log10(energy);
}

void LevelTotals::Taken(const Reading& reading) {
    ++readings;
    const TimePoint at{reading.utcMs, reading.offsetMin};
    // The strict comparisons here and for the minimum keep the earliest time of equal extremes; -1
    // stands for no reading yet.
    if (reading.tenths > maxTenths) {
        maxTenths = reading.tenths;
        maxAt = at;
    }
    if (minTenths < 0 || reading.tenths < minTenths) {
        minTenths = reading.tenths;
        minAt = at;
    }
    if (reading.tenths < DisplayLowTenths || reading.tenths > DisplayHighTenths) {
        if (outsideDisplay++ == 0)
            firstOutsideAt = at;
    }
}

void LevelTotals::Stands(const Reading& reading, double ms) {
    time.Add(reading.tenths, ms);
    // The whole stretch goes to the period in which the reading was taken: one at 18:59:59
    // standing for 2 s counts 2 s of Day.
    const auto period = static_cast<std::size_t>(PeriodOf(LocalMs(reading)));
    periodEnergyMs[period] += ms * Energy(reading.tenths);
    periodMs[period] += ms;
}

// The time points keep their old values, so maxAt and minAt count only while their levels are not
// -1, and firstOutsideAt only while outsideDisplay is above 0.
void LevelTotals::Clear() {
    time.Clear();
    readings = gaps = exceedances = outsideDisplay = 0;
    maxTenths = minTenths = -1;
    periodEnergyMs = {};
    periodMs = {};
}

PortReport::PortReport(std::string port, const ReportOptions& options, IntervalRow intervalRow)
    : port_(std::move(port)), options_(options), intervalRow_(std::move(intervalRow)), spacings_(options.maxGapMs) {
    if (options.threshold) {
        // The lowest register value strictly above the threshold.
        const double threshold = *options.threshold;
        // Starts a step low, since the product may be rounded, and lets the loop decide: a
        // threshold of 55.0 starts at 549 and stops at 551.
        int tenths = static_cast<int>(std::clamp(std::floor(threshold * 10) - 1, 0.0, double(LevelHistogram::Levels)));
        while (tenths < LevelHistogram::Levels && tenths / 10.0 <= threshold)
            ++tenths;
        firstAboveTenths_ = tenths;
    }
}

void PortReport::Add(const Reading& reading) {
    if (pending_) {
        const std::int64_t spacing = reading.utcMs - pending_->utcMs;
        if (spacing <= options_.maxGapMs) {
            spacings_.Add(spacing);
            // Must come before the new reading enters its interval, because this time may still
            // belong to the interval that entering would close.
            Settle(*pending_, spacing);
        } else {
            ++whole_.gaps;
            ++interval_.gaps;
            // Nothing is known across a gap, so a level still above the threshold after it counts
            // as a new exceedance.
            inExceedance_ = false;
            Settle(*pending_, std::nullopt);
        }
    } else {
        first_ = TimePoint{reading.utcMs, reading.offsetMin};
    }
    if (options_.intervalMs > 0) {
        EnterInterval(static_cast<double>(reading.utcMs), reading.offsetMin);
        FollowOffset(reading);
        interval_.Taken(reading);
    }
    whole_.Taken(reading);
    const bool above = reading.tenths >= firstAboveTenths_;
    // Counts runs, not readings: with 55.0 as threshold, 540, 560, 570, 540, 560 make two. A run
    // that goes on into the next interval is counted only where it began.
    if (above && !inExceedance_) {
        ++whole_.exceedances;
        ++interval_.exceedances;
    }
    inExceedance_ = above;
    pending_ = reading;
}

void PortReport::Settle(const Reading& reading, std::optional<std::int64_t> spacingMs) {
    double ms = 0;
    if (spacingMs) {
        ms = static_cast<double>(*spacingMs);
        whole_.Stands(reading, ms);
    } else {
        // Its time is settled with the median of all spacings at the end; an
        // interval row, written as its interval ends, takes the median so far.
        loneCount_.Add(reading.tenths, 1);
        const auto period = static_cast<std::size_t>(PeriodOf(LocalMs(reading)));
        loneEnergy_[period] += Energy(reading.tenths);
        loneReadings_[period] += 1;
        ms = spacings_.Median();
    }
    if (options_.intervalMs > 0)
        Distribute(reading, ms);
    if (onPiece_) {
        const auto start = static_cast<double>(reading.utcMs);
        onPiece_(Piece{start, start + ms, reading.tenths, !spacingMs, reading.offsetMin});
    }
}

void PortReport::Distribute(const Reading& reading, double ms) {
    double at = static_cast<double>(reading.utcMs);
    // Each round fills the current interval up to its end at most: with hourly rows, 1000 ms from
    // 10:59:59.500 gives 500 ms to each hour. An interval filled exactly stays open until
    // something later enters.
    while (ms > 0) {
        EnterInterval(at, reading.offsetMin);
        const double part = std::min(ms, intervalEnd_ - at);
        interval_.Stands(reading, part);
        at += part;
        ms -= part;
    }
}

void PortReport::EnterInterval(double utcMs, std::int32_t offsetMin) {
    if (intervalOpen_ && utcMs >= intervalEnd_)
        CloseInterval();
    if (intervalOpen_)
        return;
    const std::int64_t length = options_.intervalMs;
    const std::int64_t offsetMs = offsetMin * MsPerMinute;
    const auto local = static_cast<std::int64_t>(std::floor(utcMs)) + offsetMs;
    // Intervals are aligned to the local clock, rounding down for negative times too: 10:37 with
    // hourly rows starts at 10:00.
    intervalLocalStart_ = (local >= 0 ? local / length : (local - length + 1) / length) * length;
    // After the clock went back, the new interval starts where the last ended.
    intervalStart_ = std::max(static_cast<double>(intervalLocalStart_ - offsetMs), lastIntervalEnd_);
    intervalEnd_ = static_cast<double>(intervalLocalStart_ + length - offsetMs);
    intervalStartOffset_ = intervalEndOffset_ = offsetMin;
    intervalOpen_ = true;
}

// A reading taken after the clock changed its offset (summer time) moves the
// end of its interval to the end on the new local clock: a day interval has
// 23 or 25 hours then.
void PortReport::FollowOffset(const Reading& reading) {
    if (reading.offsetMin == intervalEndOffset_)
        return;
    // The local start stays and only the offset changes: going from 60 to 120 minutes brings the
    // end forward by an hour.
    const double end = static_cast<double>(intervalLocalStart_ + options_.intervalMs - reading.offsetMin * MsPerMinute);
    if (end > static_cast<double>(reading.utcMs)) {
        intervalEnd_ = end;
        intervalEndOffset_ = reading.offsetMin;
    } else {
        CloseInterval();
        EnterInterval(static_cast<double>(reading.utcMs), reading.offsetMin);
    }
}

void PortReport::CloseInterval() {
    Figures row = RowFigures(interval_, interval_.time, interval_.periodEnergyMs, interval_.periodMs);
    row.start = TimePoint{std::llround(intervalStart_), intervalStartOffset_};
    row.end = TimePoint{std::llround(intervalEnd_), intervalEndOffset_};
    row.spanMs = intervalEnd_ - intervalStart_;
    row.medianSpacingMs = spacings_.Median();
    // Needs the row's start and end set above, and must run before Clear empties the period times.
    SetPeriodCoverage(row, interval_.periodMs);
    intervalRow_(row);
    interval_.Clear();
    lastIntervalEnd_ = intervalEnd_;
    intervalOpen_ = false;
}

// Time and period sums come separately from the totals because Finish passes copies that include
// the lone readings' time, while counts and extremes are complete in the totals.
Figures PortReport::RowFigures(const LevelTotals& totals, const LevelHistogram& time,
                               const std::array<long double, DayPeriods>& periodEnergyMs,
                               const std::array<double, DayPeriods>& periodMs) const {
    Figures figures;
    figures.port = port_;
    figures.readings = totals.readings;
    figures.gaps = totals.gaps;
    figures.coveredMs = time.TotalMs();
    if (figures.coveredMs > 0)
        figures.leq = Decibels(time.EnergyMs() / figures.coveredMs);
    figures.maxTenths = totals.maxTenths;
    figures.maxAt = totals.maxAt;
    figures.minTenths = totals.minTenths;
    figures.minAt = totals.minAt;
    figures.outsideDisplay = totals.outsideDisplay;
    figures.firstOutsideAt = totals.firstOutsideAt;
    for (std::size_t i = 0; i < PercentileLevels.size(); ++i)
        figures.percentiles[i] = time.Percentile(PercentileLevels[i]);
    if (options_.threshold) {
        figures.aboveMs = time.MsAtOrAbove(firstAboveTenths_);
        figures.exceedances = totals.exceedances;
    }
    for (std::size_t period = 0; period < DayPeriods; ++period)
        if (periodMs[period] > 0)
            figures.periodLeq[period] = Decibels(periodEnergyMs[period] / periodMs[period]);
    // Needs all three periods; a row without time in one of them gets no lden.
    const auto& [day, evening, night] = figures.periodLeq;
    if (day && evening && night)
        figures.lden = DayEveningNight(*day, *evening, *night);
    return figures;
}

void PortReport::SetPeriodCoverage(Figures& figures, const std::array<double, DayPeriods>& periodMs) const {
    const std::array<double, DayPeriods> spans =
        PeriodSpansMs(figures.start.utcMs + figures.start.offsetMin * MsPerMinute,
                      figures.end.utcMs + figures.end.offsetMin * MsPerMinute);
    // Stands books a stretch by its reading's period, so the time can exceed the period's span;
    // hence the cap at 100. A period outside the row gets 0.
    for (std::size_t period = 0; period < DayPeriods; ++period)
        figures.periodCoverage[period] =
            spans[period] > 0 ? std::min(100.0, 100 * periodMs[period] / spans[period]) : 0;
}

Figures PortReport::Finish() {
    if (pending_) {
        // Goes before closing the interval, as the last stretch may run into a further one.
        // pending_ stays set, for the end time below.
        Settle(*pending_, std::nullopt);
    }
    if (intervalOpen_)
        CloseInterval();
    const double median = spacings_.Median();
    // Works on a copy, adding the final median for each lone reading: three at one level with a
    // median of 1000 ms add 3000 ms there.
    LevelHistogram time = whole_.time;
    time.AddScaled(loneCount_, median);
    std::array<long double, DayPeriods> periodEnergyMs{};
    std::array<double, DayPeriods> periodMs{};
    for (std::size_t period = 0; period < DayPeriods; ++period) {
        periodEnergyMs[period] = whole_.periodEnergyMs[period] + loneEnergy_[period] * median;
        periodMs[period] = whole_.periodMs[period] + loneReadings_[period] * median;
    }
    Figures figures = RowFigures(whole_, time, periodEnergyMs, periodMs);
    figures.start = first_;
    if (pending_)
        figures.end = TimePoint{pending_->utcMs + std::llround(median), pending_->offsetMin};
    figures.spanMs = static_cast<double>(figures.end.utcMs - figures.start.utcMs);
    figures.medianSpacingMs = median;
    SetPeriodCoverage(figures, periodMs);
    return figures;
}

}  // namespace report
