/*
 * Picks a station's next reading: a held value goes before the configured list, and the simulated
 * level serves when there is neither.
 */
#include "station.h"

#include <chrono>

namespace {

double SecondsNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

Station::Station(const StationOptions& options)
    : address_(options.address), values_(options.values), level_(options.seed.value_or(1)), mode_(options.mode) {}

void Station::Simulate() {
    heldValue_.reset();
    values_.clear();
}

int Station::NextReading() {
    if (heldValue_)
        return *heldValue_;
    // The list repeats: 500 and 600 give 500 again on the third reading.
    if (!values_.empty())
        return values_[nextValue_++ % values_.size()];
    return level_.TenthsAt(SecondsNow());
}
