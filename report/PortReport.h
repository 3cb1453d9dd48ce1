// The figures of one port, built reading by reading in time order with
// bounded memory: each reading stands for the time to the next one (up to
// max-gap), a reading before a gap and the last one for the median spacing.
// Interval rows are handed on as each interval ends.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "report/Figures.h"
#include "report/LevelHistogram.h"
#include "report/Reading.h"
#include "report/ReportOptions.h"
#include "report/SpacingMedian.h"

namespace report {

// What a row accumulates: time per level, the readings taken in it, and the
// energy and time per day period.
struct LevelTotals {
    LevelHistogram time;
    std::uint64_t readings = 0;
    std::uint64_t gaps = 0;
    std::uint64_t exceedances = 0;
    int maxTenths = -1;
    TimePoint maxAt;
    int minTenths = -1;
    TimePoint minAt;
    std::uint64_t outsideDisplay = 0;
    TimePoint firstOutsideAt;
    std::array<long double, DayPeriods> periodEnergyMs{};
    std::array<double, DayPeriods> periodMs{};

    void Taken(const Reading& reading);
    void Stands(const Reading& reading, double ms);
    void Clear();
};

class PortReport {
public:
    using IntervalRow = std::function<void(const Figures&)>;

    PortReport(std::string port, const ReportOptions& options, IntervalRow intervalRow);
    void Add(const Reading& reading);
    // Settles the last reading, hands on the last interval and gives the
    // figures over the whole selection.
    Figures Finish();

    // A reading's stretch of time, for the picture: [startMs, endMs) at a level.
    struct Piece {
        double startMs;
        double endMs;
        int tenths;
        bool beforeGap;
        std::int32_t offsetMin;  // of the clock that took the reading
    };
    void OnPiece(std::function<void(const Piece&)> onPiece) { onPiece_ = std::move(onPiece); }

private:
    void Settle(const Reading& reading, std::optional<std::int64_t> spacingMs);
    void Distribute(const Reading& reading, double ms);
    void EnterInterval(double utcMs, std::int32_t offsetMin);
    void FollowOffset(const Reading& reading);
    void CloseInterval();
    void SetPeriodCoverage(Figures& figures, const std::array<double, DayPeriods>& periodMs) const;
    Figures RowFigures(const LevelTotals& totals, const LevelHistogram& time,
                       const std::array<long double, DayPeriods>& periodEnergyMs,
                       const std::array<double, DayPeriods>& periodMs) const;

    std::string port_;
    const ReportOptions& options_;
    IntervalRow intervalRow_;
    std::function<void(const Piece&)> onPiece_;
    int firstAboveTenths_ = LevelHistogram::Levels;
    SpacingMedian spacings_;

    std::optional<Reading> pending_;
    bool inExceedance_ = false;
    TimePoint first_;

    LevelTotals whole_;
    // Readings before a gap and the last: counted here, their time given by
    // the median spacing once it is known.
    LevelHistogram loneCount_;
    std::array<long double, DayPeriods> loneEnergy_{};
    std::array<double, DayPeriods> loneReadings_{};

    bool intervalOpen_ = false;
    std::int64_t intervalLocalStart_ = 0;
    double intervalStart_ = 0;
    double intervalEnd_ = 0;
    std::int32_t intervalStartOffset_ = 0;
    std::int32_t intervalEndOffset_ = 0;
    double lastIntervalEnd_ = -1e300;
    LevelTotals interval_;
};

}  // namespace report
