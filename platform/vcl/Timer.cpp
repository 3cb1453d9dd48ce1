// TTimer over a precise Qt timer; its ticks come through the message loop.
#include <QTimer>

#include <algorithm>

#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/QtBridge.h"

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) {
    EnsureGuiApplication();
    timer_ = std::make_unique<QTimer>();
    timer_->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer_.get(), &QTimer::timeout, [this] {
        // Once the run is ending, no further tick is handled.
        if (Application->Terminated())
            return;
        if (TNotifyEvent handler = onTimer_)
            RunGuarded([&] { handler(this); });
    });
}

TTimer::~TTimer() = default;

void TTimer::SetEnabled(bool value) {
    if (value == enabled_)
        return;
    enabled_ = value;
    Update();
}

void TTimer::SetInterval(unsigned value) {
    if (value == interval_)
        return;
    interval_ = value;
    Update();
}

void TTimer::SetOnTimer(TNotifyEvent handler) {
    const bool hadHandler = static_cast<bool>(onTimer_);
    onTimer_ = std::move(handler);
    if (hadHandler != static_cast<bool>(onTimer_))
        Update();
}

// Starts a full period when the timer should run, stops it otherwise. A
// Qt timer with interval 0 would fire whenever the loop is idle, so an
// interval of 0 never ticks.
void TTimer::Update() {
    timer_->stop();
    if (enabled_ && interval_ > 0 && onTimer_)
        timer_->start(static_cast<int>(std::min<unsigned>(interval_, 0x7FFFFFFF)));
}
