// How long a poll cycle waits for the meter's reply.
#pragma once

#include "comm/Comm.h"

// 100 ms, or, where the line is too slow for that (2400 baud and below), the
// time the 8 request and 11 reply bytes need on the wire at these line
// settings, plus 50 ms.
DWORD ReplyWaitMilliseconds(TBaudRate rate, TDataBits dataBits, TParity parity, TStopBits stopBits);
