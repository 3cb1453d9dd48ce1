#include "report/PortReport.h"

#include <algorithm>
#include <cmath>

namespace report {

DayPeriod PeriodOf(std::int64_t localMs) {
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

double DayEveningNight(double day, double evening, double night) {
    const double energy = (12 * std::pow(10.0, day / 10) + 4 * std::pow(10.0, (evening + 5) / 10) +
                           8 * std::pow(10.0, (night + 10) / 10)) /
                          24;
    return 10 * std::log10(energy);
}

SpacingMedian::SpacingMedian(std::int64_t maxGapMs)
    : maxGapMs_(maxGapMs), dense_(static_cast<std::size_t>(std::min<std::int64_t>(maxGapMs, 60'000) + 1), 0) {}

void SpacingMedian::Add(std::int64_t spacingMs) {
    if (spacingMs < static_cast<std::int64_t>(dense_.size()))
        ++dense_[static_cast<std::size_t>(spacingMs)];
    else
        ++sparse_[spacingMs];
    ++count_;
}

std::int64_t SpacingMedian::ValueAt(std::uint64_t rank) const {
    std::uint64_t seen = 0;
    for (std::size_t ms = 0; ms < dense_.size(); ++ms) {
        seen += dense_[ms];
        if (seen > rank)
            return static_cast<std::int64_t>(ms);
    }
    for (const auto& [ms, count] : sparse_) {
        seen += count;
        if (seen > rank)
            return ms;
    }
    return maxGapMs_;
}

double SpacingMedian::Median() {
    if (count_ == 0)
        return static_cast<double>(maxGapMs_);
    if (count_ != medianCount_) {
        median_ = (static_cast<double>(ValueAt((count_ - 1) / 2)) + static_cast<double>(ValueAt(count_ / 2))) / 2;
        medianCount_ = count_;
    }
    return median_;
}

void LevelTotals::Taken(const Reading& reading) {
    ++readings;
    const TimePoint at{reading.utcMs, reading.offsetMin};
    if (reading.tenths > maxTenths) {
        maxTenths = reading.tenths;
        maxAt = at;
    }
    if (minTenths < 0 || reading.tenths < minTenths) {
        minTenths = reading.tenths;
        minAt = at;
    }
}

void LevelTotals::Stands(const Reading& reading, double ms) {
    time.Add(reading.tenths, ms);
    const auto period = static_cast<std::size_t>(PeriodOf(LocalMs(reading)));
    periodEnergyMs[period] += ms * Energy(reading.tenths);
    periodMs[period] += ms;
}

void LevelTotals::Clear() {
    time.Clear();
    readings = gaps = exceedances = 0;
    maxTenths = minTenths = -1;
    periodEnergyMs = {};
    periodMs = {};
}

PortReport::PortReport(std::string port, const ReportOptions& options, IntervalRow intervalRow)
    : port_(std::move(port)), options_(options), intervalRow_(std::move(intervalRow)), spacings_(options.maxGapMs) {
    if (options.threshold) {
        // The lowest register value strictly above the threshold.
        const double threshold = *options.threshold;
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
            Settle(*pending_, spacing);
        } else {
            ++whole_.gaps;
            ++interval_.gaps;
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
        onPiece_(Piece{start, start + ms, reading.tenths, !spacingMs});
    }
}

void PortReport::Distribute(const Reading& reading, double ms) {
    double at = static_cast<double>(reading.utcMs);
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
    intervalRow_(row);
    interval_.Clear();
    lastIntervalEnd_ = intervalEnd_;
    intervalOpen_ = false;
}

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
    for (std::size_t i = 0; i < PercentileLevels.size(); ++i)
        figures.percentiles[i] = time.Percentile(PercentileLevels[i]);
    if (options_.threshold) {
        figures.aboveMs = time.MsAtOrAbove(firstAboveTenths_);
        figures.exceedances = totals.exceedances;
    }
    for (std::size_t period = 0; period < DayPeriods; ++period)
        if (periodMs[period] > 0)
            figures.periodLeq[period] = Decibels(periodEnergyMs[period] / periodMs[period]);
    const auto& [day, evening, night] = figures.periodLeq;
    if (day && evening && night)
        figures.lden = DayEveningNight(*day, *evening, *night);
    return figures;
}

Figures PortReport::Finish() {
    if (pending_) {
        Settle(*pending_, std::nullopt);
    }
    if (intervalOpen_)
        CloseInterval();
    const double median = spacings_.Median();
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
    return figures;
}

}  // namespace report
