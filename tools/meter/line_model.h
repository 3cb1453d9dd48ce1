// The line between the program's serial adapter and the meter: bytes take
// their time on the wire at the rate the program set, the adapter holds what
// it receives up to its latency tick, and noise flips bits.
//
// It lives in the meter rather than in a relay between two pseudo-terminals:
// the meter already holds the master side, where TCGETS2 reports the rate the
// program set on the slave side, and it knows when each request came in and
// when its reply starts, so one process plays the device and the wire without
// a second pseudo-terminal, a second process and their start-up order.
#pragma once

#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

struct LineOptions {
    bool paced = false;    // bytes take their time on the wire
    int latencyMs = 0;     // the adapter passes received bytes on only at ticks of this period
    int noisePercent = 0;  // share of bytes towards the program that get one bit flipped
};

class LineModel {
public:
    using Clock = std::chrono::steady_clock;

    LineModel(const LineOptions& options, unsigned seed);

    // When a request of `length` bytes that started on the wire at `start`
    // has reached the meter whole.
    Clock::time_point End(int fd, std::size_t length, Clock::time_point start) const;
    // Sends bytes towards the program as the line carries them, the first
    // one on the wire from `start` on; returns them as they arrived, noise
    // and all.
    std::vector<std::uint8_t> Carry(int fd, std::vector<std::uint8_t> bytes, Clock::time_point start);

private:
    Clock::duration CharacterTime(int fd) const;
    Clock::time_point Delivered(Clock::time_point received) const;
    void AddNoise(std::vector<std::uint8_t>& bytes);

    LineOptions options_;
    Clock::time_point latencyEpoch_;
    std::mt19937 random_;
};

// The line's character frame on the terminal (start, data, parity and stop
// bits) and its rate, as the program set them; 0 when no rate is set.
struct LineFrame {
    unsigned bitsPerCharacter;
    unsigned rate;
};
LineFrame FrameOf(int fd);
