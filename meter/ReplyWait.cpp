#include "meter/ReplyWait.h"

#include <algorithm>
#include <cstdint>

#include "meter/MeterFrames.h"

namespace {

constexpr DWORD ShortestWaitMilliseconds = 100;
constexpr DWORD SlackMilliseconds = 50;
constexpr std::int64_t BytesOnTheWire = static_cast<std::int64_t>(MeterRequest.size()) + MeterReplyLength;

// Half bits, so that 1.5 stop bits count exactly: start bit, data bits,
// parity bit and stop bits.
std::int64_t HalfBitsPerCharacter(TDataBits DataBits, TParity Parity, TStopBits StopBits) {
    const std::int64_t stopHalfBits = StopBits == SB1 ? 2 : StopBits == SB1_5 ? 3 : 4;
    return 2 * (1 + (DataBits + 5) + (Parity != TParity::None ? 1 : 0)) + stopHalfBits;
}

}  // namespace

DWORD ReplyWaitMilliseconds(TBaudRate Rate, TDataBits DataBits, TParity Parity, TStopBits StopBits) {
    if (Rate <= 0)
        return ShortestWaitMilliseconds;
    const std::int64_t halfBits = HalfBitsPerCharacter(DataBits, Parity, StopBits) * BytesOnTheWire;
    const std::int64_t halfBitsPerSecond = 2 * static_cast<std::int64_t>(Rate);
    // Rounded up: the wait must not end before the last bit is in.
    const std::int64_t onTheWire = (halfBits * 1000 + halfBitsPerSecond - 1) / halfBitsPerSecond;
    return std::max(ShortestWaitMilliseconds, static_cast<DWORD>(onTheWire) + SlackMilliseconds);
}
