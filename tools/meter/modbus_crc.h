// The CRC-16 of Modbus RTU frames, for the replies the meter spoils on purpose.
#pragma once

#include <cstdint>
#include <vector>

// The CRC of all bytes of the frame but its last two.
std::uint16_t FrameCrc(const std::vector<std::uint8_t>& frame);
// Writes the frame's CRC into its last two bytes, low byte first.
void SealFrame(std::vector<std::uint8_t>& frame);
