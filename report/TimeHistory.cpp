/*
 * Gathers readings into groups split at long gaps, and keeps only the current group and the
 * fullest finished one. Within a group, readings are stored singly until there are too many, then
 * all go into bins of time for good. The bins double in width when a later reading would fall past
 * the last one allowed, which bounds the memory. Readings are expected in order of time, as bin
 * positions count from the group's first start.
 */
#include "report/TimeHistory.h"

#include <algorithm>
#include <cmath>

#include "report/LevelHistogram.h"

namespace report {

void TimeHistory::AddPiece(const Piece& piece) {
    if (current_.readings > 0 && piece.startMs - current_.endMs > GroupGapMs) {
        // On a tie the earlier group stays. The dropped group's readings remain in readings_, from
        // which LeftOut works.
        if (current_.readings > best_.readings)
            best_ = std::move(current_);
        current_ = Group();
    }
    current_.Add(piece);
    ++readings_;
}

std::int32_t TimeHistory::OffsetAt(double utcMs) const {
    const auto& offsets = Shown().offsets;
    // Finds the first change after the instant, so the one before it is in force. An instant
    // before the first change takes that first offset.
    const auto after = std::upper_bound(offsets.begin(), offsets.end(), utcMs,
                                        [](double at, const auto& change) { return at < change.first; });
    return after == offsets.begin() ? (offsets.empty() ? 0 : offsets.front().second) : std::prev(after)->second;
}

void TimeHistory::Group::Add(const Piece& piece) {
    if (readings++ == 0) {
        startMs = piece.startMs;
        minTenths = maxTenths = piece.tenths;
    }
    endMs = piece.endMs;
    minTenths = std::min(minTenths, piece.tenths);
    maxTenths = std::max(maxTenths, piece.tenths);
    FollowOffset(piece);
    if (binned) {
        AddToBins(piece);
        return;
    }
    pieces.push_back(piece);
    if (pieces.size() <= MaxPieces)
        return;
    // More readings than pixels: from here on, bins.
    binned = true;
    originMs = startMs;
    // Aims at half of MaxBins, leaving room to grow before the first halving: a span of 40,960,000
    // ms gives bins of 10,000 ms.
    binMs = std::max(1.0, std::ceil((endMs - startMs) / (static_cast<double>(MaxBins) / 2)));
    for (const Piece& kept : pieces)
        AddToBins(kept);
    pieces.clear();
    pieces.shrink_to_fit();
}

void TimeHistory::Group::FollowOffset(const Piece& piece) {
    if ((offsets.empty() || offsets.back().second != piece.offsetMin) && offsets.size() < MaxOffsetChanges)
        offsets.emplace_back(piece.startMs, piece.offsetMin);
}

// Twice as wide: each pair of bins becomes one.
void TimeHistory::Group::HalveBins() {
    // Merging in place works because i / 2 never passes i. An odd last bin moves down alone: five
    // bins become three.
    for (std::size_t i = 0; i < bins.size(); i += 2) {
        Bin merged = bins[i];
        if (i + 1 < bins.size()) {
            const Bin& next = bins[i + 1];
            // A negative minimum marks an empty bin and must not win as the lowest level.
            if (merged.minTenths < 0 || (next.minTenths >= 0 && next.minTenths < merged.minTenths))
                merged.minTenths = next.minTenths;
            merged.maxTenths = std::max(merged.maxTenths, next.maxTenths);
            merged.energyMs += next.energyMs;
            merged.ms += next.ms;
        }
        bins[i / 2] = merged;
    }
    bins.resize((bins.size() + 1) / 2);
    binMs *= 2;
}

void TimeHistory::Group::AddToBins(const Piece& piece) {
    // A loop, as one doubling may not reach a reading that follows a long pause.
    while ((piece.startMs - originMs) / binMs >= static_cast<double>(MaxBins))
        HalveBins();
    const auto index = static_cast<std::size_t>((piece.startMs - originMs) / binMs);
    if (index >= bins.size())
        bins.resize(index + 1);
    Bin& bin = bins[index];
    if (bin.minTenths < 0 || piece.tenths < bin.minTenths)
        bin.minTenths = piece.tenths;
    bin.maxTenths = std::max(bin.maxTenths, piece.tenths);
    const double ms = piece.endMs - piece.startMs;
    // Weighted by duration, and credited whole to the bin where the reading starts.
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
