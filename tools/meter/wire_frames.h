// The frames the meter takes and gives: Modbus RTU frames (station, PDU,
// CRC) on the line and the transparent gateway, and Modbus TCP frames (MBAP
// header, PDU) on the Modbus TCP listener.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

using Frame = std::vector<std::uint8_t>;

// How long the request frame at the start of the bytes is, once its header
// tells; nullopt while more bytes are needed to tell. A function code that
// is not known takes all the bytes there are.
using FrameLength = std::optional<std::size_t> (*)(const Frame& bytes);
std::optional<std::size_t> RtuRequestLength(const Frame& bytes);
std::optional<std::size_t> MbapFrameLength(const Frame& bytes);

// Cuts a stream of bytes into frames.
class FrameSplitter {
public:
    explicit FrameSplitter(FrameLength length) : length_(length) {}
    void Add(const std::uint8_t* bytes, std::size_t count) { pending_.insert(pending_.end(), bytes, bytes + count); }
    // The next whole frame, taken out of what is pending.
    std::optional<Frame> Next();
    const Frame& Pending() const { return pending_; }
    void Drop() { pending_.clear(); }

private:
    FrameLength length_;
    Frame pending_;
};

// Whether the last two bytes of an RTU frame are the CRC of the others.
bool CrcHolds(const Frame& frame);
// Writes the frame's CRC into its last two bytes, low byte first.
void SealFrame(Frame& frame);

// The RTU frame that carries the same request: the unit id as the station.
Frame RtuFromMbap(const Frame& mbap);
// The Modbus TCP frame that answers the request `mbap` with the RTU reply's PDU.
Frame MbapFromRtu(const Frame& mbapRequest, const Frame& rtuReply);

constexpr std::size_t MbapHeaderLength = 7;
constexpr std::size_t MbapUnitIndex = 6;
