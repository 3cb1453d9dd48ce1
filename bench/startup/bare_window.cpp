// The reference: a bare borderless Qt window of the main form's size, filled
// with the background grey.
#include <QApplication>
#include <QPalette>
#include <QWidget>

#include "paint_marker.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.resize(910, 524);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(37, 37, 37));
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    PaintMarker marker(&window);
    window.show();
    return application.exec();
}
