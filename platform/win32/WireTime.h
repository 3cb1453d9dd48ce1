// How long characters take on a serial line at its settings.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/win32/WinComm.h"

// Milliseconds that count characters take on the wire at the rate and
// character frame of the DCB (start bit, data bits, parity bit, stop bits),
// rounded up, so that a wait of this long does not end before the last bit
// is in. A DCB without a rate counts as 1 baud.
inline std::int64_t WireMilliseconds(const DCB& dcb, std::int64_t characters) {
    // Half bits, so that 1.5 stop bits count exactly.
    const std::int64_t stopHalfBits = dcb.StopBits == ONESTOPBIT ? 2 : dcb.StopBits == ONE5STOPBITS ? 3 : 4;
    const std::int64_t bitsBeforeStop = 1 + dcb.ByteSize + (dcb.Parity != NOPARITY ? 1 : 0);
    const std::int64_t halfBits = (2 * bitsBeforeStop + stopHalfBits) * characters;
    const std::int64_t halfBitsPerSecond = 2 * std::max<std::int64_t>(dcb.BaudRate, 1);
    return (halfBits * 1000 + halfBitsPerSecond - 1) / halfBitsPerSecond;
}
