// The monotonic clock of the lines, and their pauses that a stop ends.
#pragma once

// Microseconds on the monotonic clock.
long long MonotonicUs();
// Sleeps until the time on that clock; false when stopFd became readable
// first.
bool PauseUnlessStopped(int stopFd, long long untilUs);
