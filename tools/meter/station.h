// One meter on the line: what its register 1 holds from reply to reply and
// the fault its replies play.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "meter_mode.h"
#include "meter_options.h"
#include "sound_level.h"

class Station {
public:
    explicit Station(const StationOptions& options);

    int Address() const { return address_; }
    const ReplyMode& Mode() const { return mode_; }
    void SetMode(const ReplyMode& mode) { mode_ = mode; }
    // Register 1 holds value from now on, until Simulate.
    void Hold(int value) { heldValue_ = value; }
    // Back to the lifelike level.
    void Simulate();
    // Register 1 for the next reply.
    int NextReading();

private:
    int address_;
    std::vector<int> values_;
    std::size_t nextValue_ = 0;
    std::optional<int> heldValue_;
    SoundLevel level_;
    ReplyMode mode_;
};
