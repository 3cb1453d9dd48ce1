// Small controls and mouse helpers for the layer's widget tests.
#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include "platform/vcl/Controls.h"
#include "platform/vcl/FormWindow.h"
#include "platform/vcl/Forms.h"

// A graphic control painted in one colour; counts its paints and presses.
class Swatch : public TGraphicControl {
public:
    Swatch(TForm& form, QColor color, int left, int top, int width, int height)
        : TGraphicControl(&form), color_(color) {
        // The form is both owner and parent. Later swatches lie above earlier ones, so the order
        // of construction in a test sets the stacking.
        SetBounds(left, top, width, height);
        SetParent(&form);
    }
    void Paint(QPainter& painter) override {
        ++paints;
        // The painter's origin is the control's own corner, not the form's.
        painter.fillRect(0, 0, Width(), Height(), color_);
    }
    int paints = 0;

private:
    QColor color_;
};

inline QWidget& WindowOf(const TForm& form) { return *form.Window(); }

inline void SendMouse(QWidget& widget, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    // sendEvent delivers at once and does not take ownership, so the event can live on the stack
    // and handlers have run on return.
    QMouseEvent event(type, QPointF(at), QPointF(widget.mapToGlobal(at)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

inline void Press(QWidget& widget, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    SendMouse(widget, QEvent::MouseButtonPress, at, button, button);
}

inline void Move(QWidget& widget, QPoint at) { SendMouse(widget, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton); }

// Renders the widget anew on each call, which also raises the paint counts of the swatches drawn.
inline QRgb PixelAt(const TForm& form, int x, int y) { return WindowOf(form).grab().toImage().pixel(x, y); }
