// Controls: bounds, visibility and mouse events; the form draws graphic
// controls, windowed controls carry a child widget of the form's window.
#include "platform/vcl/Controls.h"

#include <QWidget>

#include "platform/vcl/FormWindow.h"

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {}

TControl::~TControl() {
    if (parent_)
        parent_->RemoveControl(this);
}

void TControl::SetParent(TForm* parent) {
    if (parent == parent_)
        return;
    if (parent_)
        parent_->RemoveControl(this);
    parent_ = parent;
    if (parent_)
        parent_->InsertControl(this);
}

void TControl::SetBounds(int left, int top, int width, int height) {
    if (left == left_ && top == top_ && width == width_ && height == height_)
        return;
    const int oldLeft = left_, oldTop = top_, oldWidth = width_, oldHeight = height_;
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    Changed(oldLeft, oldTop, oldWidth, oldHeight, visible_);
}

void TControl::SetVisible(bool value) {
    if (value == visible_)
        return;
    visible_ = value;
    Changed(left_, top_, width_, height_, !value);
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    // A copy, so that the handler may rebind the event while it runs.
    if (TMouseEvent handler = OnMouseDown)
        handler(this, button, shift, x, y);
}

void TControl::MouseMove(TShiftState shift, int x, int y) {
    if (TMouseMoveEvent handler = OnMouseMove)
        handler(this, shift, x, y);
}

void TControl::Changed(int, int, int, int, bool) {}

void TGraphicControl::Invalidate() {
    if (Parent() && Visible())
        Parent()->InvalidateRect(Left(), Top(), Width(), Height());
}

void TGraphicControl::Changed(int oldLeft, int oldTop, int oldWidth, int oldHeight, bool oldVisible) {
    if (!Parent())
        return;
    if (oldVisible)
        Parent()->InvalidateRect(oldLeft, oldTop, oldWidth, oldHeight);
    Invalidate();
}

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

TWinControl::~TWinControl() { delete widget_; }

void TWinControl::SetParent(TForm* parent) {
    TControl::SetParent(parent);
    if (!widget_)
        return;
    widget_->setParent(parent ? parent->Window() : nullptr);
    // Later windowed controls lie above earlier ones.
    widget_->raise();
    Changed(Left(), Top(), Width(), Height(), Visible());
}

void TWinControl::SetWidget(QWidget* widget) {
    widget_ = widget;
    Changed(Left(), Top(), Width(), Height(), Visible());
}

void TWinControl::Changed(int, int, int, int, bool) {
    if (!widget_)
        return;
    widget_->setGeometry(Left(), Top(), Width(), Height());
    // Without a parent the widget would become a window of its own.
    widget_->setVisible(Visible() && Parent());
}
