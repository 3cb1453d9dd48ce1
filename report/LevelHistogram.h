// Time spent at each level, indexed by the register value (tenths of a dB),
// so that percentiles come out exact. Clearing costs only the range touched.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace report {

// 10^(tenths/100): the energy of a level, relative to 0 dB.
long double Energy(int tenths);
// 10·lg of an energy, in dB.
double Decibels(long double energy);

class LevelHistogram {
public:
    static constexpr int Levels = 65536;

    LevelHistogram();
    LevelHistogram(const LevelHistogram& other);
    LevelHistogram& operator=(const LevelHistogram&) = delete;

    void Add(int tenths, double ms) {
        ms_[tenths] += ms;
        if (tenths < low_)
            low_ = tenths;
        if (tenths > high_)
            high_ = tenths;
    }
    // Adds factor times the other's time at each level.
    void AddScaled(const LevelHistogram& other, double factor);
    void Clear();

    double TotalMs() const;
    // Σ time·energy over the levels.
    long double EnergyMs() const;
    // The highest level ℓ such that the time at levels ≥ ℓ is at least
    // percent % of the whole; -1 when there is no time.
    int Percentile(int percent) const;
    // Time at levels of at least `tenths`.
    double MsAtOrAbove(int tenths) const;

private:
    struct Free {
        void operator()(double* ms) const { std::free(ms); }
    };
    // From calloc: the pages of levels never met are never touched, so a
    // port costs memory for the levels it had.
    std::unique_ptr<double[], Free> ms_;
    int low_ = Levels;
    int high_ = -1;
};

}  // namespace report
