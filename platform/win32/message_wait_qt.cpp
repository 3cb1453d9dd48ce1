// The wait for messages, in Qt's event dispatcher.
#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <vector>

#include "platform/vcl/QtBridge.h"
#include "platform/win32/WinTime.h"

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
