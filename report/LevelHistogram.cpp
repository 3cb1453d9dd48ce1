/*
 * Adds up the time spent at each level and derives totals, energy and percentiles from it. Add
 * widens the range low_ to high_, and the other methods walk just that range, so their cost
 * follows the spread of levels met and not the size of the array. An empty histogram has low_
 * above high_, which makes those loops run zero times.
 */
#include "report/LevelHistogram.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace report {

long double Energy(int tenths) {
    // Levels up to 204.7 dB from a table; above, computed each time.
    static constexpr int TableSize = 2048;
    static const std::vector<long double> energies = [] {
        std::vector<long double> table(TableSize);
        for (int i = 0; i < TableSize; ++i)
            table[i] = std::pow(10.0L, i / 100.0L);
        return table;
    }();
    // The level indexes the table directly, so it must not be negative. 654 gives 10 to the power
    // 6.54.
    return tenths < TableSize ? energies[tenths] : std::pow(10.0L, tenths / 100.0L);
}

double Decibels(long double energy) { return static_cast<double>(10.0L * std::log10(energy)); }

LevelHistogram::LevelHistogram() : ms_(static_cast<double*>(std::calloc(Levels, sizeof(double)))) {
    if (!ms_)
        throw std::bad_alloc();
}

LevelHistogram::LevelHistogram(const LevelHistogram& other) : LevelHistogram() { AddScaled(other, 1.0); }

void LevelHistogram::AddScaled(const LevelHistogram& other, double factor) {
    for (int level = other.low_; level <= other.high_; ++level)
        if (other.ms_[level] != 0.0)
            Add(level, other.ms_[level] * factor);
}

void LevelHistogram::Clear() {
    // With nothing added the range would run backwards, from 65536 to -1, so there is nothing to
    // fill.
    if (high_ >= low_)
        std::fill(ms_.get() + low_, ms_.get() + high_ + 1, 0.0);
    low_ = Levels;
    high_ = -1;
}

double LevelHistogram::TotalMs() const {
    double total = 0;
    for (int level = low_; level <= high_; ++level)
        total += ms_[level];
    return total;
}

long double LevelHistogram::EnergyMs() const {
    long double energy = 0;
    for (int level = low_; level <= high_; ++level)
        if (ms_[level] != 0.0)
            energy += ms_[level] * Energy(level);
    return energy;
}

int LevelHistogram::Percentile(int percent) const {
    const double total = TotalMs();
    if (total <= 0)
        return -1;
    double atOrAbove = 0;
    // Walks down from the loudest level. With 10 ms at 700 and 90 ms at 600, percent 10 stops at
    // 700, as 10 * 100 reaches 10 * 100, while percent 50 goes on to 600.
    for (int level = high_; level >= low_; --level) {
        atOrAbove += ms_[level];
        if (ms_[level] != 0.0 && atOrAbove * 100.0 >= percent * total)
            return level;
    }
    return low_;
}

double LevelHistogram::MsAtOrAbove(int tenths) const {
    double time = 0;
    for (int level = std::max(tenths, low_); level <= high_; ++level)
        time += ms_[level];
    return time;
}

}  // namespace report
