/*
 * Counts spacings in binary indexed trees, so that the median can be read between additions
 * without sorting. Add files a spacing of up to a minute in a tree with a slot per millisecond,
 * and a longer one both in a tree by the second and in an ordered map by the exact millisecond.
 * Median turns the total into two ranks; ValueAt looks each up among the short spacings first,
 * then among the long ones.
 */
#include "report/SpacingMedian.h"

#include <algorithm>
#include <new>

namespace report {

namespace {

constexpr std::int64_t ShortSpacingsMs = 60'000;

}  // namespace

CountTree::CountTree(std::size_t size)
    : size_(size), tree_(static_cast<std::uint64_t*>(std::calloc(size + 1, sizeof(std::uint64_t)))) {
    if (!tree_)
        throw std::bad_alloc();
    // The largest power of two within size_, where ValueAt starts its descent: a size of 10 gives
    // 8.
    while (highBit_ * 2 <= size_)
        highBit_ *= 2;
}

CountTree::CountTree(const CountTree& other) : CountTree(other.size_) {
    std::copy(other.tree_.get(), other.tree_.get() + size_ + 1, tree_.get());
    total_ = other.total_;
}

void CountTree::Add(std::size_t value) {
    // i & (~i + 1) is the lowest set bit of i. Value 4 in a tree of 10 raises slots 5, 6 and 8.
    // The value must be below size_, or total_ grows without a slot to match.
    for (std::size_t i = value + 1; i <= size_; i += i & (~i + 1))
        ++tree_[i];
    ++total_;
}

std::uint64_t CountTree::CountBelow(std::size_t value) const {
    std::uint64_t count = 0;
    for (std::size_t i = value; i > 0; i -= i & (~i + 1))
        count += tree_[i];
    return count;
}

std::size_t CountTree::ValueAt(std::uint64_t rank) const {
    std::size_t position = 0;
    // Skips a block when all its counts fit within the rank left. With the values 2, 2, 5 in a
    // tree of 8, rank 2 passes over slot 4 (two counts), then slot 5 (none), and gives 5.
    for (std::size_t step = highBit_; step > 0; step /= 2)
        if (position + step <= size_ && tree_[position + step] <= rank) {
            position += step;
            rank -= tree_[position];
        }
    return position;
}

// One slot more than the limit, since 0 and the limit itself are both values.
SpacingMedian::SpacingMedian(std::int64_t maxGapMs)
    : maxGapMs_(maxGapMs), short_(static_cast<std::size_t>(std::min(maxGapMs, ShortSpacingsMs) + 1)) {}

SpacingMedian::SpacingMedian(const SpacingMedian& other)
    : maxGapMs_(other.maxGapMs_),
      short_(other.short_),
      longBySecond_(other.longBySecond_ ? std::make_unique<CountTree>(*other.longBySecond_) : nullptr),
      long_(other.long_) {}

void SpacingMedian::Add(std::int64_t spacingMs) {
    if (spacingMs <= ShortSpacingsMs) {
        short_.Add(static_cast<std::size_t>(spacingMs));
        return;
    }
    if (!longBySecond_)
        longBySecond_ = std::make_unique<CountTree>(static_cast<std::size_t>(maxGapMs_ / 1000 + 1));
    longBySecond_->Add(static_cast<std::size_t>(spacingMs / 1000));
    ++long_[spacingMs];
}

std::int64_t SpacingMedian::ValueAt(std::uint64_t rank) const {
    if (rank < short_.Total())
        return static_cast<std::int64_t>(short_.ValueAt(rank));
    rank -= short_.Total();
    const auto second = static_cast<std::int64_t>(longBySecond_->ValueAt(rank));
    // Starts from the long spacings of earlier seconds, so that the walk covers one second's
    // entries. With 61,200 and 61,900, rank 1 passes the first (seen 1) and returns the second
    // (seen 2).
    std::uint64_t seen = longBySecond_->CountBelow(static_cast<std::size_t>(second));
    for (auto entry = long_.lower_bound(second * 1000); entry != long_.end(); ++entry) {
        seen += entry->second;
        if (seen > rank)
            return entry->first;
    }
    return maxGapMs_;
}

double SpacingMedian::Median() const {
    const std::uint64_t count = short_.Total() + (longBySecond_ ? longBySecond_->Total() : 0);
    if (count == 0)
        return static_cast<double>(maxGapMs_);
    // Four spacings average ranks 1 and 2; five take rank 2 twice.
    return (static_cast<double>(ValueAt((count - 1) / 2)) + static_cast<double>(ValueAt(count / 2))) / 2;
}

}  // namespace report
