// Runs the message loop of the layer for a while, as the program's waits do.
#pragma once

#include "platform/vcl/Forms.h"
#include "platform/win32/WinTime.h"

inline void PumpFor(DWORD milliseconds) {
    const DWORD start = GetTickCount();
    for (DWORD elapsed = 0; elapsed < milliseconds; elapsed = GetTickCount() - start) {
        Application->ProcessMessages();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds - elapsed, QS_ALLINPUT);
    }
}

// Dispatches messages until condition() holds; false when the limit passes
// first.
template <class Condition>
bool PumpUntil(Condition condition, DWORD limit) {
    const DWORD start = GetTickCount();
    while (!condition()) {
        if (GetTickCount() - start >= limit)
            return false;
        Application->ProcessMessages();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
}
