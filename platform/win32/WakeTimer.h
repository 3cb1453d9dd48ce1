// A thread's sleep that another thread ends at a time it sets, without
// waking the sleeper to tell it; the sleep also ends when a socket is ready.
// One thread sleeps; any thread sets the time.
#pragma once

#include "platform/vcl/System.h"

class TWakeTimer {
public:
    TWakeTimer();
    ~TWakeTimer();
    TWakeTimer(const TWakeTimer&) = delete;
    TWakeTimer& operator=(const TWakeTimer&) = delete;

    // False, with the reason, when the system gave no timer; then nothing
    // ends a sleep but its time-out.
    bool Usable(AnsiString& reason) const;

    // Ends the sleep this many milliseconds from now (0: at once), in place
    // of the time set before.
    void WakeAfter(unsigned milliseconds);

    struct TReady {
        bool timer = false;
        bool readable = false;
        bool writable = false;
        // The socket failed or was closed by the peer.
        bool hangUp = false;
    };
    // Sleeps until the time set comes, the socket (when not -1) is ready
    // for reading or writing as asked, or the time-out (milliseconds, -1 for
    // none) has passed. A timer that fired is taken, and sleeps again until
    // it is set anew.
    TReady Sleep(int socket, bool forReading, bool forWriting, int milliseconds);

private:
    int timer_ = -1;
    int error_ = 0;
};
