/*
 * Paints the level meter in one size: a transparent picture, then the rounded tile, then the bars
 * over it. Both shapes are given in grid units and pass through Snapped, which scales them and
 * rounds their edges to pixels.
 */
#include "level_icon.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// The picture is laid out on a grid of 16 × 16 units, one unit a pixel at the
// smallest size.
constexpr double Grid = 16.0;
constexpr int BarWidth = 2;
constexpr int BarStep = 3;
constexpr int FirstBarLeft = 1;
constexpr int BarsBottom = 13;
constexpr int FirstBarHeight = 3;
constexpr int BarHeightStep = 2;

// A rectangle given in units, with its edges on whole pixels.
QRect Snapped(int size, int left, int top, int right, int bottom) {
    const double scale = size / Grid;
    const auto edge = [scale](int units) { return static_cast<int>(std::lround(units * scale)); };
    // A QRect made of two points includes the second, hence the - 1. At size 24 the units 1 to 3
    // become edges 2 and 5, so the bar fills columns 2 to 4.
    return QRect(QPoint(edge(left), edge(top)), QPoint(edge(right) - 1, edge(bottom) - 1));
}

void DrawTile(QPainter& painter, int size) {
    const QRect tile = Snapped(size, 0, 1, 16, 15);
    const double radius = 2.5 * size / Grid;
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(IconTileColor);
    painter.drawRoundedRect(QRectF(tile), radius, radius);
    // Smoothing is for the round corners only; it is off again before the bars are filled.
    painter.setRenderHint(QPainter::Antialiasing, false);
}

void DrawBars(QPainter& painter, int size) {
    for (int bar = 0; bar < IconBars; ++bar) {
        const int left = FirstBarLeft + bar * BarStep;
        // The bars share a foot at 13 and grow upwards: the first has its top at 10, the fifth at
        // 13 - 3 - 8 = 2.
        const int top = BarsBottom - FirstBarHeight - bar * BarHeightStep;
        painter.fillRect(Snapped(size, left, top, left + BarWidth, BarsBottom),
                         bar < IconLitBars ? IconLitColor : IconUnlitColor);
    }
}

}  // namespace

QImage LevelIcon(int size) {
    QImage icon(size, size, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, and the tile does not cover them all.
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    DrawTile(painter, size);
    DrawBars(painter, size);
    return icon;
}
