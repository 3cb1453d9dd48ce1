// The italic seven-segment glyphs of the digit and point pictures.
#pragma once

#include <QPainterPath>
#include <QRectF>

// Segment bits: a top, b upper right, c lower right, d bottom, e lower left,
// f upper left, g middle.
enum SegmentBit : unsigned {
    SegA = 1u << 0,
    SegB = 1u << 1,
    SegC = 1u << 2,
    SegD = 1u << 3,
    SegE = 1u << 4,
    SegF = 1u << 5,
    SegG = 1u << 6,
};

// The segments lit for a digit 0 ... 9.
unsigned LitSegments(int digit);

// The outline of the given segments, leaning and in picture pixels.
QPainterPath GlyphOutline(unsigned segments);

// The box that the decimal point's disc fills, in picture pixels.
QRectF PointDiscBox();
