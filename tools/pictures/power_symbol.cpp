#include "power_symbol.h"

#include <QPainter>
#include <QPen>

#include "picture_colors.h"

namespace {

// The symbol fills x 11 ... 234, y 13 ... 256: the ring's outer edge gives
// the width and the bottom, the bar's rounded end gives the top.
constexpr double CentreX = 123;
constexpr double CentreY = 145;
constexpr double Stroke = 34;
constexpr double RingRadius = 112 - Stroke / 2;
constexpr double BarTop = 13 + Stroke / 2;
constexpr double KnobRadius = 30;
// Half the ring's opening at the top, in degrees.
constexpr double OpeningHalfAngle = 38;

}  // namespace

QImage PowerSymbolPicture() {
    QImage image(245, 270, QImage::Format_RGB32);
    image.fill(BackgroundColor);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(PowerColor, Stroke, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);

    const QRectF ring(CentreX - RingRadius, CentreY - RingRadius, 2 * RingRadius, 2 * RingRadius);
    // Qt counts arcs in sixteenths of a degree, counter-clockwise from 3 o'clock.
    const int start = static_cast<int>((90 + OpeningHalfAngle) * 16);
    const int span = static_cast<int>((360 - 2 * OpeningHalfAngle) * 16);
    painter.drawArc(ring, start, span);
    painter.drawLine(QPointF(CentreX, BarTop), QPointF(CentreX, CentreY));

    painter.setPen(Qt::NoPen);
    painter.setBrush(PowerColor);
    painter.drawEllipse(QPointF(CentreX, CentreY), KnobRadius, KnobRadius);
    return image;
}
