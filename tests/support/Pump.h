// Runs the message loop of the layer, as the program's waits do.
#pragma once

#include "Polling.h"
#include "platform/vcl/Forms.h"
#include "platform/win32/WinTime.h"

inline void PumpFor(DWORD milliseconds) {
    const DWORD start = GetTickCount();
    for (DWORD elapsed = 0; elapsed < milliseconds; elapsed = GetTickCount() - start) {
        Application->ProcessMessages();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds - elapsed, QS_ALLINPUT);
    }
}

// What a wait does between two checks when the state comes from this
// process's own timers and windows: dispatch their messages
// (WaitUntil(condition, limit, PumpMessages{})).
struct PumpMessages {
    void operator()() const {
        Application->ProcessMessages();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
};
