// The reply wait: the time the request and the reply take on the line at
// its settings, plus slack, and never less than 100 ms.
#include "meter/ReplyWait.h"

#include <algorithm>
#include <cstdint>

#include "meter/MeterFrames.h"

namespace {

constexpr DWORD ShortestWaitMilliseconds = 100;
constexpr DWORD SlackMilliseconds = 50;
// Past the end of the wait: far more than a busy machine or a short hold of
// the window adds, far less than the time after which a silent meter's
// digits are dimmed.
constexpr DWORD LateReplyMilliseconds = 1000;
constexpr std::int64_t BytesOnTheWire = static_cast<std::int64_t>(MeterRequest.size()) + MeterReplyLength;

// Half bits, so that 1.5 stop bits count exactly: start bit, data bits,
// parity bit and stop bits.
std::int64_t HalfBitsPerCharacter(TDataBits dataBits, TParity parity, TStopBits stopBits) {
    const std::int64_t stopHalfBits = stopBits == SB1 ? 2 : stopBits == SB1_5 ? 3 : 4;
    const std::int64_t bitsBeforeStop = 1 + (dataBits + 5) + (parity != TParity::None ? 1 : 0);
    return 2 * bitsBeforeStop + stopHalfBits;
}

}  // namespace

DWORD ReplyWaitMilliseconds(TBaudRate rate, TDataBits dataBits, TParity parity, TStopBits stopBits) {
    if (rate <= 0)
        return ShortestWaitMilliseconds;
    const std::int64_t halfBits = HalfBitsPerCharacter(dataBits, parity, stopBits) * BytesOnTheWire;
    const std::int64_t halfBitsPerSecond = 2 * static_cast<std::int64_t>(rate);
    // Rounded up: the wait must not end before the last bit is in.
    const std::int64_t onTheWire = (halfBits * 1000 + halfBitsPerSecond - 1) / halfBitsPerSecond;
    return std::max(ShortestWaitMilliseconds, static_cast<DWORD>(onTheWire) + SlackMilliseconds);
}

bool ReplyStillCurrent(DWORD sinceRequest, DWORD wait) { return sinceRequest <= wait + LateReplyMilliseconds; }
