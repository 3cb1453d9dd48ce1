// Tick count and the wait for messages.
#pragma once

#include "platform/vcl/System.h"
#include "platform/win32/Win32Types.h"

// Milliseconds since the system started, wrapping to 0 after 2^32.
DWORD GetTickCount();
// Tests move the count by an offset, for instance to place the wrap ahead.
void SetTickCountOffsetForTesting(DWORD offset);

constexpr DWORD QS_ALLINPUT = 0x04FF;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD INFINITE = 0xFFFFFFFFu;

// Sleeps until a message is waiting for the UI thread or the time-out has
// passed, whichever comes first. Only message waits (count 0) are supported.
// WAIT_OBJECT_0 + count when a message is waiting, WAIT_TIMEOUT otherwise.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds, DWORD wakeMask);

// The local time now in ISO 8601, with milliseconds and the offset from UTC:
// 2026-12-17T06:01:02.345+01:00.
AnsiString LocalTimeISO8601();
