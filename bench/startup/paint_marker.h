// Reports each completed paint of a window the way the program reports its
// frames to a benchmark: a line "painted NANOSECONDS" (monotonic clock) on
// standard output once the paint has been handed to the screen.
#pragma once

#include <time.h>

#include <QEvent>
#include <QObject>
#include <QTimer>
#include <cstdio>

class PaintMarker : public QObject {
public:
    explicit PaintMarker(QObject* window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            // Runs once the paint and its flush to the screen are done.
            QTimer::singleShot(0, [] {
                timespec now{};
                clock_gettime(CLOCK_MONOTONIC, &now);
                std::printf("painted %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
                std::fflush(stdout);
            });
        return QObject::eventFilter(watched, event);
    }
};
