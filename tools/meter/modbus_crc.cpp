/*
 * Works out a frame's CRC bit by bit and stores it in the frame's own tail.
 */
#include "modbus_crc.h"

std::uint16_t FrameCrc(const std::vector<std::uint8_t>& frame) {
    std::uint16_t crc = 0xFFFF;
    // Adding 2 to i avoids size() - 2, which would wrap to a huge bound for a one-byte frame.
    for (std::size_t i = 0; i + 2 < frame.size(); ++i) {
        crc ^= frame[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : static_cast<std::uint16_t>(crc >> 1);
    }
    return crc;
}

void SealFrame(std::vector<std::uint8_t>& frame) {
    if (frame.size() < 2)
        return;
    const std::uint16_t crc = FrameCrc(frame);
    frame[frame.size() - 2] = static_cast<std::uint8_t>(crc & 0xFF);
    frame[frame.size() - 1] = static_cast<std::uint8_t>(crc >> 8);
}
