// The reply wait: the time the request and the reply take on the line at
// its settings, plus slack, and never less than 100 ms.
#include "meter/ReplyWait.h"

#include <cstdint>

#include "meter/MeterFrames.h"

namespace {

constexpr DWORD ShortestWaitMilliseconds = 100;
// Past the end of the wait: far more than a busy machine or a short hold of
// the window adds, far less than the time after which a silent meter's
// digits are dimmed.
constexpr DWORD LateReplyMilliseconds = 1000;

}  // namespace

DWORD ReplyWaitMilliseconds(TBaudRate rate, TDataBits dataBits, TParity parity, TStopBits stopBits) {
    if (rate <= 0)
        return ShortestWaitMilliseconds;
    DCB line{};
    line.BaudRate = static_cast<DWORD>(rate);
    line.ByteSize = static_cast<std::uint8_t>(dataBits + 5);
    line.Parity = static_cast<std::uint8_t>(parity);
    line.StopBits = stopBits;
    return MeterReplyWaitMilliseconds(line);
}

bool ReplyStillCurrent(DWORD sinceRequest, DWORD wait) { return sinceRequest <= wait + LateReplyMilliseconds; }
