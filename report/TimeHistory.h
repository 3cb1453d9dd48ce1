// The level over time of one port as the picture needs it, in bounded memory:
// each reading's stretch of time while there are few, then bins of time with
// their lowest and highest level and their energy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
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
    bool Binned() const { return binned_; }
    const std::vector<Piece>& Pieces() const { return pieces_; }
    const std::vector<Bin>& Bins() const { return bins_; }
    double BinMs() const { return binMs_; }
    double OriginMs() const { return originMs_; }
    const std::vector<Step>& Steps() const { return steps_; }
    bool StepsLeftOut() const { return stepsLeftOut_; }
    double StartMs() const { return startMs_; }
    double EndMs() const { return endMs_; }
    int MinTenths() const { return minTenths_; }
    int MaxTenths() const { return maxTenths_; }
    bool Empty() const { return minTenths_ < 0; }
    // The offset of the first reading: the picture's clock.
    std::int32_t OffsetMin() const { return offsetMin_; }
    void SetOffset(std::int32_t offsetMin) { offsetMin_ = offsetMin; }

private:
    void AddToBins(const Piece& piece);

    std::string port_;
    std::vector<Piece> pieces_;
    bool binned_ = false;
    std::vector<Bin> bins_;
    double binMs_ = 1;
    double originMs_ = 0;
    std::vector<Step> steps_;
    bool stepsLeftOut_ = false;
    double startMs_ = 0;
    double endMs_ = 0;
    int minTenths_ = -1;
    int maxTenths_ = -1;
    std::int32_t offsetMin_ = 0;
};

}  // namespace report
