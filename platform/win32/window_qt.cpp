// Window shape, the caption drag and minimizing, over Qt.
#include "platform/win32/WinWindow.h"

#include <QApplication>
#include <QEventLoop>
#include <QMouseEvent>
#include <QPainterPath>
#include <QPolygon>

#include "platform/vcl/FormWindow.h"
#include "platform/vcl/QtBridge.h"
#include "platform/win32/WindowRegion.h"

namespace {

// A window handle is the FormWindow's own address, cast back without a check. The application's
// handle is no form, so it gives null just as a null handle does.
FormWindow* WindowOf(HWND window) {
    if (!window || window == Application->Handle())
        return nullptr;
    return reinterpret_cast<FormWindow*>(window);
}

// Moves the window by the pointer's travel from the press until the left
// button is released, so that the point pressed stays under the pointer even
// when the press is handled late. Runs its own loop with the mouse grabbed,
// so that it needs no window manager.
class CaptionDrag : public QObject {
public:
    explicit CaptionDrag(FormWindow& window)
        : window_(window), startPointer_(window.PressPoint()), startWindow_(window.pos()) {}

    // Blocks until eventFilter sees the left button released. The nested loop goes on dispatching
    // other events, so timers and painting run during the drag.
    void Run() {
        window_.installEventFilter(this);
        window_.grabMouse();
        loop_.exec();
        window_.releaseMouse();
        window_.removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseMove) {
            const QPoint pointer = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            // Reckoned from the start, not from the last move, so skipped moves add no error:
            // pressed at (100,100) with the window at (40,60), a pointer at (130,90) puts it at
            // (70,50).
            window_.move(startWindow_ + pointer - startPointer_);
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            loop_.quit();
            return true;
        }
        // Further presses are swallowed, so the form starts nothing new in mid-drag; everything
        // else goes on to the window.
        return event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
    }

private:
    QWidget& window_;
    QPoint startPointer_;
    QPoint startWindow_;
    QEventLoop loop_;
};

void MinimizeApplication() {
    // Hidden forms are left out because showMinimized would make them visible.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (dynamic_cast<FormWindow*>(window) && window->isVisible())
            window->showMinimized();
}

}  // namespace

HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight) {
    const QRect bounds(left, top, right - left, bottom - top);
    if (ellipseWidth <= 0 || ellipseHeight <= 0)
        return new HRGN__{QRegion(bounds)};
    QPainterPath path;
    // The ellipse sizes are full diameters while Qt takes radii: 20 gives a radius of 10.
    path.addRoundedRect(bounds, ellipseWidth / 2.0, ellipseHeight / 2.0);
    return new HRGN__{QRegion(path.toFillPolygon().toPolygon())};
}

// Returns 0 for a handle that names no form; the region is then not handed over.
int SetWindowRgn(HWND window, HRGN region, BOOL) {
    FormWindow* target = WindowOf(window);
    if (!target)
        return 0;
    target->TakeRegion(region);
    return 1;
}

BOOL ReleaseCapture() {
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    return TRUE;
}

// Acts on two messages only, and the caption drag has ended by the time it returns.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_SYSCOMMAND && wParam == SC_MINIMIZE && window == Application->Handle()) {
        MinimizeApplication();
        return 0;
    }
    if (message == WM_NCLBUTTONDOWN && wParam == HTCAPTION) {
        FormWindow* target = WindowOf(window);
        // With the button already up, the release that ends the drag's loop would have passed, and
        // the loop would wait on with the mouse grabbed.
        if (target && (QGuiApplication::mouseButtons() & Qt::LeftButton))
            CaptionDrag(*target).Run();
    }
    return 0;
}
