#include "line_model.h"

#include <unistd.h>

#include <thread>

LineModel::LineModel(const LineOptions& options, unsigned seed)
    : options_(options), latencyEpoch_(Clock::now()), random_(seed) {}

LineModel::Clock::duration LineModel::CharacterTime(int fd) const {
    if (!options_.paced)
        return {};
    const LineFrame frame = FrameOf(fd);
    if (frame.rate == 0)
        return {};
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(static_cast<double>(frame.bitsPerCharacter) / static_cast<double>(frame.rate)));
}

LineModel::Clock::time_point LineModel::End(int fd, std::size_t length, Clock::time_point start) const {
    return start + CharacterTime(fd) * static_cast<long>(length);
}

// The adapter's latency timer runs freely: what it received waits for the
// next tick, so each byte is held for up to one period.
LineModel::Clock::time_point LineModel::Delivered(Clock::time_point received) const {
    if (options_.latencyMs <= 0)
        return received;
    const Clock::duration period = std::chrono::milliseconds(options_.latencyMs);
    const auto ticks = (received - latencyEpoch_ + period - Clock::duration(1)) / period;
    return latencyEpoch_ + ticks * period;
}

void LineModel::AddNoise(std::vector<std::uint8_t>& bytes) {
    std::uniform_int_distribution<int> percent(0, 99), bit(0, 7);
    for (std::uint8_t& byte : bytes) {
        if (percent(random_) < options_.noisePercent)
            byte = static_cast<std::uint8_t>(byte ^ (1u << bit(random_)));
    }
}

std::vector<std::uint8_t> LineModel::Carry(int fd, std::vector<std::uint8_t> bytes, Clock::time_point start) {
    AddNoise(bytes);
    const Clock::duration character = CharacterTime(fd);
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // Bytes that the adapter passes on at the same moment go in one write.
        const Clock::time_point at = Delivered(start + character * static_cast<long>(sent + 1));
        std::size_t end = sent + 1;
        while (end < bytes.size() && Delivered(start + character * static_cast<long>(end + 1)) == at)
            ++end;
        std::this_thread::sleep_until(at);
        // A program that closed the port meanwhile loses the bytes, as on a real line.
        if (write(fd, bytes.data() + sent, end - sent) < 0)
            break;
        sent = end;
    }
    return bytes;
}
