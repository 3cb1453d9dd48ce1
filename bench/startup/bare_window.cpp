// The reference: a bare borderless Qt window of the main form's size, filled
// with the background grey. With "--tick MS" it also wakes every MS
// milliseconds and does nothing: what any Qt window that wakes as often as
// the program polls costs at the least.
#include <QApplication>
#include <QPalette>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <cstring>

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
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    if (argc == 3 && std::strcmp(argv[1], "--tick") == 0)
        tick.start(std::atoi(argv[2]));
    return application.exec();
}
