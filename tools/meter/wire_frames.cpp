/*
 * Finds where Modbus requests end in a stream of bytes and converts frames between RTU and Modbus
 * TCP. FrameSplitter asks its length function about the pending bytes and cuts a frame off once
 * enough have come. The conversions keep unit id and PDU as they are, and swap the MBAP header for
 * a CRC or back.
 */
#include "wire_frames.h"

#include "meter/MeterFrames.h"

namespace {

constexpr std::size_t CrcLength = 2;

}  // namespace

// The request lengths of the Modbus functions, as their headers give them.
std::optional<std::size_t> RtuRequestLength(const Frame& bytes) {
    if (bytes.size() < 2)
        return std::nullopt;
    switch (bytes[1]) {
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x04:
    case 0x05:
    // Station, function, two 16-bit fields and the CRC: 1 + 1 + 4 + 2 = 8.
    case 0x06: return 8;
    case 0x07:
    case 0x0B:
    case 0x0C:
    case 0x11: return 4;
    case 0x16: return 10;
    case 0x0F:
    // The byte count at index 6 has to be in before the length is known. Writing two registers has
    // a count of 4, so the frame is 9 + 4 = 13 bytes.
    case 0x10: return bytes.size() < 7 ? std::nullopt : std::optional<std::size_t>(9 + bytes[6]);
    case 0x17: return bytes.size() < 11 ? std::nullopt : std::optional<std::size_t>(13 + bytes[10]);
    default: return bytes.size();
    }
}

// Transaction, protocol and length, the length counting the unit id and the PDU.
std::optional<std::size_t> MbapFrameLength(const Frame& bytes) {
    if (bytes.size() < MbapHeaderLength - 1)
        return std::nullopt;
    const std::size_t following = static_cast<std::size_t>(bytes[4]) * 256 + bytes[5];
    // The length has to cover at least unit id and function code, and at most the unit id and a
    // PDU of 253 bytes. A length field of 6 gives a frame of 6 + 6 = 12 bytes; outside the range
    // all pending bytes go as one frame.
    if (following < 2 || following > 254)
        return bytes.size();
    return MbapHeaderLength - 1 + following;
}

std::optional<Frame> FrameSplitter::Next() {
    const std::optional<std::size_t> length = length_(pending_);
    // A length of 0 would give empty frames without end to a caller that loops until nullopt.
    if (!length || *length == 0 || pending_.size() < *length)
        return std::nullopt;
    const auto end = pending_.begin() + static_cast<std::ptrdiff_t>(*length);
    Frame frame(pending_.begin(), end);
    pending_.erase(pending_.begin(), end);
    return frame;
}

namespace {

// The frame needs room for the CRC, or the unsigned subtraction wraps round; both callers check
// the size before.
std::uint16_t CrcOf(const Frame& frame) {
    const int count = static_cast<int>(frame.size() - CrcLength);
    return ModbusCrc(TBytes(frame.data(), count), count);
}

}  // namespace

bool CrcHolds(const Frame& frame) {
    if (frame.size() <= CrcLength)
        return false;
    const std::uint16_t crc = CrcOf(frame);
    return frame[frame.size() - 2] == (crc & 0xFF) && frame[frame.size() - 1] == (crc >> 8);
}

void SealFrame(Frame& frame) {
    if (frame.size() < CrcLength)
        return;
    const std::uint16_t crc = CrcOf(frame);
    frame[frame.size() - 2] = static_cast<std::uint8_t>(crc & 0xFF);
    frame[frame.size() - 1] = static_cast<std::uint8_t>(crc >> 8);
}

// Needs at least the six bytes before the unit id. A 12-byte request becomes 6 bytes plus the CRC,
// 8 in all.
Frame RtuFromMbap(const Frame& mbap) {
    Frame rtu(mbap.begin() + MbapUnitIndex, mbap.end());
    rtu.resize(rtu.size() + CrcLength);
    SealFrame(rtu);
    return rtu;
}

Frame MbapFromRtu(const Frame& mbapRequest, const Frame& rtuReply) {
    // The reply has to hold at least its CRC, which is left off. A 7-byte reply gives a length
    // field of 5 and a frame of 11 bytes, under the request's transaction id.
    const std::size_t following = rtuReply.size() - CrcLength;
    Frame mbap = {mbapRequest[0],
                  mbapRequest[1],
                  0,
                  0,
                  static_cast<std::uint8_t>(following >> 8),
                  static_cast<std::uint8_t>(following & 0xFF)};
    for (std::size_t i = 0; i < following; ++i)
        mbap.push_back(rtuReply[i]);
    return mbap;
}
