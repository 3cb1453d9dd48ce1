// The tick count from the monotonic clock, and the wait for messages.
#include "platform/win32/WinTime.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "platform/vcl/QtBridge.h"

namespace {
DWORD& TickOffset() {
    static DWORD offset = 0;
    return offset;
}
}  // namespace

DWORD GetTickCount() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const auto milliseconds =
        static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<DWORD>(milliseconds) + TickOffset();
}

void SetTickCountOffsetForTesting(DWORD offset) { TickOffset() = offset; }

AnsiString LocalTimeISO8601() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    char seconds[32];
    std::strftime(seconds, sizeof seconds, "%Y-%m-%dT%H:%M:%S", &local);
    const long offsetMinutes = local.tm_gmtoff / 60;
    const long offset = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    char text[128];
    std::snprintf(text, sizeof text, "%s.%03ld%c%02ld:%02ld", seconds, now.tv_nsec / 1000000L,
                  offsetMinutes < 0 ? '-' : '+', offset / 60, offset % 60);
    return text;
}

namespace {

// The time-out of a wait for messages: one single-shot timer for each level
// of waits nested in handlers, kept for the next wait at that level, since a
// timer made and destroyed at every wait costs more than the wait's own work.
// The application owns them.
QTimer& WakeUpTimer(std::size_t depth) {
    static std::vector<QPointer<QTimer>> timers;
    if (timers.size() <= depth)
        timers.resize(depth + 1);
    if (!timers[depth]) {
        auto* timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        timers[depth] = timer;
    }
    return *timers[depth];
}

std::size_t WaitDepth = 0;

}  // namespace

// Blocks in the event dispatcher until something arrives for the UI thread;
// a single-shot timer stands for the time-out. What woke the wait is
// dispatched here already, which the caller would do next anyway.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE*, BOOL, DWORD milliseconds, DWORD) {
    EnsureGuiApplication();
    if (milliseconds == 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return WAIT_TIMEOUT;
    }
    QTimer& wakeUp = WakeUpTimer(WaitDepth);
    if (milliseconds != INFINITE)
        wakeUp.start(static_cast<int>(std::min<DWORD>(milliseconds, 0x7FFFFFFF)));
    ++WaitDepth;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    --WaitDepth;
    // A single-shot timer that fired is no longer active.
    const bool timedOut = milliseconds != INFINITE && !wakeUp.isActive();
    wakeUp.stop();
    return timedOut ? WAIT_TIMEOUT : WAIT_OBJECT_0 + count;
}
