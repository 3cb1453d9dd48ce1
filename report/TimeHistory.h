// The level over time of one port as the picture needs it, in bounded memory:
// each reading's stretch of time while there are few, then bins of time with
// their lowest and highest level and their energy. Readings more than a year
// from the others (a clock set wrong) form a group of their own; the picture
// shows the group with the most readings and counts the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "report/TimeText.h"

namespace report {

class TimeHistory {
public:
    // Up to this many readings are drawn one by one.
    static constexpr std::size_t MaxPieces = 4000;
    // Bins kept: several per pixel of the widest picture.
    static constexpr std::size_t MaxBins = 8192;
    // Interval Leq steps kept for the picture.
    static constexpr std::size_t MaxSteps = 50'000;
    // Changes of the clock's UTC offset kept for the time axis.
    static constexpr std::size_t MaxOffsetChanges = 1000;
    // Readings further apart than this are drawn apart.
    static constexpr double GroupGapMs = 366.0 * 24 * 3600 * 1000;

    struct Piece {
        double startMs;
        double endMs;
        int tenths;
        bool beforeGap;
        std::int32_t offsetMin;
    };
    struct Bin {
        int minTenths = -1;
        int maxTenths = -1;
        long double energyMs = 0;
        double ms = 0;
    };
    struct Step {
        double startMs;
        double endMs;
        double leq;
    };

    explicit TimeHistory(std::string port) : port_(std::move(port)) {}

    void AddPiece(const Piece& piece);
    void AddStep(const Step& step);

    const std::string& Port() const { return port_; }
    const std::vector<Step>& Steps() const { return steps_; }
    bool StepsLeftOut() const { return stepsLeftOut_; }

    // The group shown.
    bool Binned() const { return Shown().binned; }
    const std::vector<Piece>& Pieces() const { return Shown().pieces; }
    const std::vector<Bin>& Bins() const { return Shown().bins; }
    double BinMs() const { return Shown().binMs; }
    double OriginMs() const { return Shown().originMs; }
    double StartMs() const { return Shown().startMs; }
    double EndMs() const { return Shown().endMs; }
    int MinTenths() const { return Shown().minTenths; }
    int MaxTenths() const { return Shown().maxTenths; }
    bool Empty() const { return Shown().readings == 0; }
    // The clock's UTC offset in force at an instant of the group shown.
    std::int32_t OffsetAt(double utcMs) const;
    // Readings of the other groups, not shown.
    std::uint64_t LeftOut() const { return readings_ - Shown().readings; }

private:
    struct Group {
        std::vector<Piece> pieces;
        bool binned = false;
        std::vector<Bin> bins;
        double binMs = 1;
        double originMs = 0;
        double startMs = 0;
        double endMs = 0;
        int minTenths = -1;
        int maxTenths = -1;
        std::uint64_t readings = 0;
        std::vector<std::pair<double, std::int32_t>> offsets;  // from this instant on, this offset

        void Add(const Piece& piece);
        void AddToBins(const Piece& piece);
        void FollowOffset(const Piece& piece);
        void HalveBins();
    };
    const Group& Shown() const { return current_.readings >= best_.readings ? current_ : best_; }

    std::string port_;
    Group best_;
    Group current_;
    std::uint64_t readings_ = 0;
    std::vector<Step> steps_;
    bool stepsLeftOut_ = false;
};

}  // namespace report
