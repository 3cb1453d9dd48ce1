// Pictures and timers.
#pragma once

#include <memory>

#include "platform/vcl/Controls.h"

class TImage : public TGraphicControl {
public:
    using TGraphicControl::TGraphicControl;

    TPicture Picture;
    // Scale to fill the control exactly, aspect ratio not kept.
    bool Stretch = false;
    // Scale down to fit the control with the aspect ratio kept.
    bool Proportional = false;
    bool Center = false;

    // While set, the picture is drawn at a third of its brightness above its
    // background (the colour of its top-left corner).
    bool Dimmed() const { return dimmed_; }
    void SetDimmed(bool value);

    void Paint(QPainter& painter) override;
    bool Opaque() const override;

private:
    bool dimmed_ = false;
};

class QTimer;

// Ticks arrive as messages of the UI thread's loop. Interval 0 never ticks;
// setting Enabled or Interval to the value it holds restarts nothing.
class TTimer : public TComponent {
public:
    explicit TTimer(TComponent* AOwner);
    ~TTimer() override;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value);
    unsigned Interval() const { return interval_; }
    void SetInterval(unsigned value);
    const TNotifyEvent& OnTimer() const { return onTimer_; }
    void SetOnTimer(TNotifyEvent handler);

private:
    void Update();

    bool enabled_ = true;
    unsigned interval_ = 1000;
    TNotifyEvent onTimer_;
    std::unique_ptr<QTimer> timer_;
};
