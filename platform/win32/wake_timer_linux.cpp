// A timerfd set from any thread and a poll over it and the socket.
#include "platform/win32/WakeTimer.h"

#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

TWakeTimer::TWakeTimer() {
    timer_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (timer_ < 0)
        error_ = errno;
}

TWakeTimer::~TWakeTimer() {
    if (timer_ >= 0)
        close(timer_);
}

bool TWakeTimer::Usable(AnsiString& reason) const {
    if (timer_ >= 0)
        return true;
    reason = std::strerror(error_);
    return false;
}

void TWakeTimer::WakeAfter(unsigned milliseconds) {
    if (timer_ < 0)
        return;
    itimerspec when{};
    // A zero time would disarm the timer; a nanosecond fires at once.
    when.it_value.tv_sec = static_cast<time_t>(milliseconds / 1000);
    when.it_value.tv_nsec = milliseconds == 0 ? 1 : static_cast<long>(milliseconds % 1000) * 1000000L;
    // Fails only for a bad descriptor or value, neither of which this passes.
    timerfd_settime(timer_, 0, &when, nullptr);
}

TWakeTimer::TReady TWakeTimer::Sleep(int socket, bool forReading, bool forWriting, int milliseconds) {
    pollfd watched[2] = {};
    nfds_t count = 0;
    if (timer_ >= 0)
        watched[count++] = {timer_, POLLIN, 0};
    const nfds_t socketIndex = count;
    if (socket >= 0 && (forReading || forWriting))
        watched[count++] = {socket, static_cast<short>((forReading ? POLLIN : 0) | (forWriting ? POLLOUT : 0)), 0};
    TReady ready;
    int result;
    do
        result = poll(watched, count, milliseconds);
    while (result < 0 && errno == EINTR);
    if (result <= 0)
        return ready;
    if (timer_ >= 0 && (watched[0].revents & POLLIN)) {
        std::uint64_t expirations = 0;
        ready.timer = read(timer_, &expirations, sizeof expirations) == static_cast<ssize_t>(sizeof expirations);
    }
    if (socketIndex < count) {
        const short events = watched[socketIndex].revents;
        ready.readable = (events & POLLIN) != 0;
        ready.writable = (events & POLLOUT) != 0;
        ready.hangUp = (events & (POLLERR | POLLHUP | POLLNVAL)) != 0;
    }
    return ready;
}
