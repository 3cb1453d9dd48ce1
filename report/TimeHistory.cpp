#include "report/TimeHistory.h"

#include <algorithm>
#include <cmath>

#include "report/LevelHistogram.h"

namespace report {

void TimeHistory::AddPiece(const Piece& piece) {
    if (Empty()) {
        startMs_ = piece.startMs;
        minTenths_ = maxTenths_ = piece.tenths;
    }
    endMs_ = piece.endMs;
    minTenths_ = std::min(minTenths_, piece.tenths);
    maxTenths_ = std::max(maxTenths_, piece.tenths);
    if (!binned_) {
        pieces_.push_back(piece);
        if (pieces_.size() <= MaxPieces)
            return;
        // More readings than pixels: from here on, bins.
        binned_ = true;
        originMs_ = startMs_;
        binMs_ = std::max(1.0, std::ceil((endMs_ - startMs_) / (static_cast<double>(MaxBins) / 2)));
        for (const Piece& kept : pieces_)
            AddToBins(kept);
        pieces_.clear();
        pieces_.shrink_to_fit();
        return;
    }
    AddToBins(piece);
}

void TimeHistory::AddToBins(const Piece& piece) {
    auto index = static_cast<std::size_t>((piece.startMs - originMs_) / binMs_);
    while (index >= MaxBins) {
        // Twice as wide: each pair of bins becomes one.
        for (std::size_t i = 0; i < bins_.size(); i += 2) {
            Bin merged = bins_[i];
            if (i + 1 < bins_.size()) {
                const Bin& next = bins_[i + 1];
                if (merged.minTenths < 0 || (next.minTenths >= 0 && next.minTenths < merged.minTenths))
                    merged.minTenths = next.minTenths;
                merged.maxTenths = std::max(merged.maxTenths, next.maxTenths);
                merged.energyMs += next.energyMs;
                merged.ms += next.ms;
            }
            bins_[i / 2] = merged;
        }
        bins_.resize((bins_.size() + 1) / 2);
        binMs_ *= 2;
        index = static_cast<std::size_t>((piece.startMs - originMs_) / binMs_);
    }
    if (index >= bins_.size())
        bins_.resize(index + 1);
    Bin& bin = bins_[index];
    if (bin.minTenths < 0 || piece.tenths < bin.minTenths)
        bin.minTenths = piece.tenths;
    bin.maxTenths = std::max(bin.maxTenths, piece.tenths);
    const double ms = piece.endMs - piece.startMs;
    bin.energyMs += ms * Energy(piece.tenths);
    bin.ms += ms;
}

void TimeHistory::AddStep(const Step& step) {
    if (steps_.size() < MaxSteps)
        steps_.push_back(step);
    else
        stepsLeftOut_ = true;
}

}  // namespace report
