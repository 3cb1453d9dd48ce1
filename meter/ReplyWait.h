// How long a poll cycle waits for the meter's reply.
#pragma once

#include "comm/Comm.h"

// 100 ms, or, where the line is too slow for that (2400 baud and below), the
// time the 8 request and 11 reply bytes need on the wire at these line
// settings, plus 50 ms.
DWORD ReplyWaitMilliseconds(TBaudRate rate, TDataBits dataBits, TParity parity, TStopBits stopBits);

// Whether a reply read this many milliseconds after its request was sent can
// still answer it, with the wait it was given. One read far later than its
// wait was to end came to a program that was stopped (Ctrl+Z, SIGSTOP) or
// held meanwhile: its reading is from long ago, and taken now it would be
// shown and stamped as the level of this moment.
bool ReplyStillCurrent(DWORD sinceRequest, DWORD wait);
