// Waits of a line's thread: a timed poll of its stop descriptor alone.
#include "monitor/Pause.h"

#include <poll.h>
#include <time.h>

#include <algorithm>

long long MonotonicUs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

bool PauseUnlessStopped(int stopFd, long long untilUs) {
    const long long leftUs = std::max(0LL, untilUs - MonotonicUs());
    pollfd wait{stopFd, POLLIN, 0};
    const timespec left{static_cast<time_t>(leftUs / 1000000), static_cast<long>(leftUs % 1000000) * 1000};
    return ppoll(&wait, 1, &left, nullptr) == 0;
}
