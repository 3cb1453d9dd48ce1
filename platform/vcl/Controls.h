// Controls: graphic controls drawn by their form, and windowed controls.
#pragma once

#include "platform/vcl/Classes.h"
#include "platform/vcl/Graphics.h"

class TForm;
class QPainter;
class QWidget;

class TControl : public TComponent {
public:
    explicit TControl(TComponent* AOwner);
    ~TControl() override;

    TForm* Parent() const { return parent_; }
    virtual void SetParent(TForm* parent);

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetLeft(int value) { SetBounds(value, top_, width_, height_); }
    void SetTop(int value) { SetBounds(left_, value, width_, height_); }
    void SetWidth(int value) { SetBounds(left_, top_, value, height_); }
    void SetHeight(int value) { SetBounds(left_, top_, width_, value); }
    virtual void SetBounds(int left, int top, int width, int height);

    bool Visible() const { return visible_; }
    void SetVisible(bool value);

    TMouseEvent OnMouseDown;
    TMouseMoveEvent OnMouseMove;

    // Delivered by the form to the topmost visible control under the pointer,
    // with X and Y local to the control.
    virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseMove(TShiftState shift, int x, int y);

    virtual bool IsWindowed() const { return false; }

protected:
    // Called after the bounds or the visibility changed, with the old bounds.
    virtual void Changed(int oldLeft, int oldTop, int oldWidth, int oldHeight, bool oldVisible);

private:
    TForm* parent_ = nullptr;
    int left_ = 0;
    int top_ = 0;
    int width_ = 0;
    int height_ = 0;
    bool visible_ = true;
};

// No window of its own: the form paints it, in creation order.
class TGraphicControl : public TControl {
public:
    using TControl::TControl;
    // Paints in control-local coordinates.
    virtual void Paint(QPainter& painter) = 0;
    // True when painting covers every pixel of the control, so that what
    // lies beneath need not be painted.
    virtual bool Opaque() const { return false; }
    // Asks the form to repaint the control's area.
    void Invalidate();

protected:
    void Changed(int oldLeft, int oldTop, int oldWidth, int oldHeight, bool oldVisible) override;
};

// Has a window of its own, above every graphic control of its form.
class TWinControl : public TControl {
public:
    explicit TWinControl(TComponent* AOwner);
    ~TWinControl() override;
    void SetParent(TForm* parent) override;
    bool IsWindowed() const override { return true; }
    QWidget* Widget() const { return widget_; }
    int TabOrder = 0;

protected:
    // The window; made by the subclass, owned by this control.
    void SetWidget(QWidget* widget);
    void Changed(int oldLeft, int oldTop, int oldWidth, int oldHeight, bool oldVisible) override;

private:
    QWidget* widget_ = nullptr;
};
