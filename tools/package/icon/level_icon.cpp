#include "square_icon.h"

#include <QPainter>

#include <algorithm>

QImage SquareIcon(const QImage& picture, int size) {
    const int side = std::max(picture.width(), picture.height());
    QImage square(side, side, QImage::Format_RGB32);
    square.fill(picture.pixel(0, 0));
    QPainter painter(&square);
    painter.drawImage((side - picture.width()) / 2, (side - picture.height()) / 2, picture);
    painter.end();
    return square.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}
