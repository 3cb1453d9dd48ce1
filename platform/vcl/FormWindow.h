// Private to the layer: the top-level window of a form.
#pragma once

#include <QByteArray>
#include <QIcon>
#include <QPoint>
#include <QWidget>

#include <memory>
#include <vector>

#include "platform/vcl/Forms.h"
#include "platform/win32/WindowRegion.h"

// Paints the form's colour and its graphic controls in creation order, and
// hands presses and moves to the topmost visible graphic control under the
// pointer (windowed controls are child widgets and take their own).
class FormWindow : public QWidget {
public:
    explicit FormWindow(TForm& form);
    ~FormWindow() override;

    TForm& Form() const { return form_; }
    // Shapes the window by the region and keeps it; a region given earlier is
    // deleted. A null region gives the window back its full shape.
    void TakeRegion(HRGN region);
    // Adds a PNG image to the window's icon for task bars and switchers.
    // Until the first frame is on the screen it is only kept: decoding it and
    // handing it to the window system would delay that frame.
    void AddIconImage(QByteArray png);
    // Where on the screen the last press was. A drag starts from there, not
    // from where the pointer is by the time the press is handled.
    QPoint PressPoint() const { return pressPoint_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void PaintArea(QPainter& painter, const QRect& area);
    void ShowIcon();

    static constexpr int DecodeAheadDelayMs = 200;

    TForm& form_;
    std::unique_ptr<HRGN__> region_;
    bool decodeAheadPending_ = false;
    bool framePainted_ = false;
    std::vector<QByteArray> pendingIconImages_;
    QIcon icon_;
    QPoint pressPoint_;
};
