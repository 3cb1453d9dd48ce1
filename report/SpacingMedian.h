// The median of the spacings between readings, counted by the millisecond,
// exact at any moment in logarithmic time: a reading before a gap asks for it
// as it goes.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>

namespace report {

// Counts per value 0..size-1 with the rank of a count found in log time.
class CountTree {
public:
    explicit CountTree(std::size_t size);
    CountTree(const CountTree& other);
    CountTree& operator=(const CountTree&) = delete;
    void Add(std::size_t value);
    // The counts of the values below `value`.
    std::uint64_t CountBelow(std::size_t value) const;
    // The smallest value with more than `rank` counts at or below it.
    std::size_t ValueAt(std::uint64_t rank) const;
    std::uint64_t Total() const { return total_; }

private:
    struct Free {
        void operator()(std::uint64_t* counts) const { std::free(counts); }
    };
    std::size_t size_;
    std::size_t highBit_ = 1;
    // From calloc, a tree of partial sums: the pages never reached are never touched.
    std::unique_ptr<std::uint64_t[], Free> tree_;
    std::uint64_t total_ = 0;
};

class SpacingMedian {
public:
    explicit SpacingMedian(std::int64_t maxGapMs);
    // A copy goes on counting on its own.
    SpacingMedian(const SpacingMedian& other);
    SpacingMedian& operator=(const SpacingMedian&) = delete;
    void Add(std::int64_t spacingMs);
    // max-gap while there is no spacing.
    double Median() const;

private:
    std::int64_t ValueAt(std::uint64_t rank) const;

    std::int64_t maxGapMs_;
    CountTree short_;  // spacings up to a minute, by the millisecond
    // Longer spacings (a slow poll cycle with a long max-gap): counted by the
    // second for the rank, and by the millisecond within the second.
    std::unique_ptr<CountTree> longBySecond_;
    std::map<std::int64_t, std::uint64_t> long_;
};

}  // namespace report
