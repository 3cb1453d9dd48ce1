/*
 * Scales an RGB picture row by row, making each target value the area-weighted mean of the source
 * values it covers. The constructor works out the overlaps along both axes once. AddRow then adds
 * a source row, weighted by its vertical overlap, to running sums at source width, and FinishRow
 * applies the column weights once a target row is complete. Source rows must come in order from
 * the top, since finished rows leave from the front of the open ones.
 */
#include "platform/vcl/AreaScaler.h"

#include <algorithm>
#include <utility>

// Scaling 3 pixels to 2 makes each From pixel 2 long and each To pixel 3 long. Pixel 1 spans 2 to
// 4 and so lies over both others by 1, giving first {0, 0, 1}, start {0, 1, 3, 4} and lengths {2,
// 1, 1, 2}.
AreaScaler::Overlaps::Overlaps(int from, int to) {
    start.push_back(0);
    for (long long i = 0; i < from; ++i) {
        const long long begin = i * to;
        const long long end = begin + to;
        first.push_back(static_cast<int>(begin / from));
        for (long long other = begin / from; other * from < end; ++other)
            lengths.push_back(
                static_cast<std::uint32_t>(std::min(end, (other + 1) * from) - std::max(begin, other * from)));
        start.push_back(static_cast<int>(lengths.size()));
    }
}

namespace {

// The column weights are fixed-point fractions; a sum of products stays
// below 255 << FractionBits.
constexpr int FractionBits = 32;
// Added before the shift, so that a value is rounded to the nearest instead of cut off.
constexpr std::uint64_t Half = std::uint64_t{1} << (FractionBits - 1);

// The inner loop of the scaling; the pointers never alias, which lets the
// compiler use vector instructions.
void AddScaled(std::uint32_t* __restrict sums, const std::uint8_t* __restrict values, std::size_t count,
               std::uint32_t length) {
    for (std::size_t i = 0; i < count; ++i)
        sums[i] += values[i] * length;
}

}  // namespace

AreaScaler::AreaScaler(int sourceWidth, int sourceHeight, QImage& target)
    : target_(target),
      columns_(target.width(), sourceWidth),
      rows_(sourceHeight, target.height()),
      sourceValues_(static_cast<std::size_t>(sourceWidth) * 3) {
    // Each target pixel is the mean over the source area it covers, which is
    // sourceWidth x sourceHeight in the overlap units.
    const std::uint64_t area = static_cast<std::uint64_t>(sourceWidth) * static_cast<std::uint64_t>(sourceHeight);
    // The division rounds down, so the weights can never carry a sum past 255; the added half
    // makes up for what is lost.
    for (std::uint32_t length : columns_.lengths)
        weights_.push_back((static_cast<std::uint64_t>(length) << FractionBits) / area);
}

void AreaScaler::AddRow(const std::uint8_t* rgb) {
    if (sourceRow_ >= static_cast<int>(rows_.first.size()))
        return;
    const std::size_t y = static_cast<std::size_t>(sourceRow_++);
    const int first = rows_.first[y];
    const int count = rows_.start[y + 1] - rows_.start[y];
    for (int k = 0; k < count; ++k) {
        const int row = first + k;
        const int lengthIndex = rows_.start[y] + k;
        while (firstOpen_ + static_cast<int>(open_.size()) <= row)
            OpenRow();
        AddScaled(open_[static_cast<std::size_t>(row - firstOpen_)].data(), rgb, sourceValues_,
                  rows_.lengths[static_cast<std::size_t>(lengthIndex)]);
    }
    // A target row is complete once no later source row reaches it.
    const int lastReached = first + count - 1;
    // With 3 source rows for 2 target rows, source row 0 finishes nothing, because row 1 still
    // starts in target row 0.
    const bool lastEnds = sourceRow_ == static_cast<int>(rows_.first.size()) ||
                          rows_.first[static_cast<std::size_t>(sourceRow_)] > lastReached;
    const int lastComplete = lastEnds ? lastReached : lastReached - 1;
    while (!open_.empty() && firstOpen_ <= lastComplete)
        FinishRow(firstOpen_++);
}

void AreaScaler::OpenRow() {
    if (spare_.empty()) {
        open_.emplace_back(sourceValues_, 0u);
        return;
    }
    open_.push_back(std::move(spare_.back()));
    spare_.pop_back();
    // A reused buffer still holds the sums of its last row.
    std::fill(open_.back().begin(), open_.back().end(), 0u);
}

void AreaScaler::FinishRow(int row) {
    const std::uint32_t* sums = open_.front().data();
    std::uint8_t* out = target_.scanLine(row);
    const std::size_t targets = columns_.first.size();
    for (std::size_t x = 0; x < targets; ++x, out += 3) {
        const std::uint32_t* source = sums + static_cast<std::size_t>(columns_.first[x]) * 3;
        std::uint64_t r = Half, g = Half, b = Half;
        for (int k = columns_.start[x]; k < columns_.start[x + 1]; ++k, source += 3) {
            const std::uint64_t weight = weights_[static_cast<std::size_t>(k)];
            r += source[0] * weight;
            g += source[1] * weight;
            b += source[2] * weight;
        }
        out[0] = static_cast<std::uint8_t>(r >> FractionBits);
        out[1] = static_cast<std::uint8_t>(g >> FractionBits);
        out[2] = static_cast<std::uint8_t>(b >> FractionBits);
    }
    spare_.push_back(std::move(open_.front()));
    open_.pop_front();
}
