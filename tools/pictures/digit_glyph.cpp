#include "digit_glyph.h"

#include <QPolygonF>
#include <QTransform>
#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The upright glyph: outer and inner edges of the vertical strokes, and the
// top and bottom edges of the horizontal strokes. The lean is added last.
constexpr double OuterLeft = 398;
constexpr double InnerLeft = 635;
constexpr double InnerRight = 1600;
constexpr double OuterRight = 1834;
constexpr double Top = 55;
constexpr double TopInner = 291;
constexpr double MiddleTop = 1134;
constexpr double MiddleBottom = 1371;
constexpr double BottomInner = 2210;
constexpr double Bottom = 2448;
constexpr double MiddleY = (MiddleTop + MiddleBottom) / 2;

// Every edge moves 290 pixels left over 1700 pixels down; the row y = 300
// keeps its upright position.
constexpr double Lean = 290.0 / 1700.0;
constexpr double LeanOriginY = 300;

constexpr double CornerRadius = 270;
constexpr double GapWidth = 14;

const QPointF LeftJoint((OuterLeft + InnerLeft) / 2, MiddleY);
const QPointF RightJoint((InnerRight + OuterRight) / 2, MiddleY);

// The pieces reach past the outline, which trims them: Qt's path clipping
// loses pieces whose edges lie exactly on the clipping outline.
constexpr double Overhang = 40;

// An outer corner, moved outwards by the overhang along the border that runs
// to it from the matching inner corner.
QPointF Outward(QPointF outer, QPointF inner) {
    const QPointF away = outer - inner;
    return outer + away * (Overhang / std::max(std::abs(away.x()), std::abs(away.y())));
}

const QPointF TopLeft = Outward({OuterLeft, Top}, {InnerLeft, TopInner});
const QPointF TopRight = Outward({OuterRight, Top}, {InnerRight, TopInner});
const QPointF BottomLeft = Outward({OuterLeft, Bottom}, {InnerLeft, BottomInner});
const QPointF BottomRight = Outward({OuterRight, Bottom}, {InnerRight, BottomInner});
const QPointF MiddleLeft(OuterLeft - Overhang, MiddleY);
const QPointF MiddleRight(OuterRight + Overhang, MiddleY);

QPainterPath Polygon(std::initializer_list<QPointF> points) {
    QPainterPath path;
    path.addPolygon(QPolygonF(QList<QPointF>(points)));
    path.closeSubpath();
    return path;
}

// The seven pieces tile the upright outline; the gaps are cut afterwards.
QPainterPath Segment(unsigned bit) {
    switch (bit) {
    case SegA: return Polygon({TopLeft, TopRight, {InnerRight, TopInner}, {InnerLeft, TopInner}});
    case SegB: return Polygon({TopRight, MiddleRight, RightJoint, {InnerRight, MiddleTop}, {InnerRight, TopInner}});
    case SegC:
        return Polygon({MiddleRight, BottomRight, {InnerRight, BottomInner}, {InnerRight, MiddleBottom}, RightJoint});
    case SegD: return Polygon({{InnerLeft, BottomInner}, {InnerRight, BottomInner}, BottomRight, BottomLeft});
    case SegE: return Polygon({MiddleLeft, LeftJoint, {InnerLeft, MiddleBottom}, {InnerLeft, BottomInner}, BottomLeft});
    case SegF: return Polygon({TopLeft, {InnerLeft, TopInner}, {InnerLeft, MiddleTop}, LeftJoint, MiddleLeft});
    default:
        return Polygon({{InnerLeft, MiddleTop},
                        {InnerRight, MiddleTop},
                        RightJoint,
                        {InnerRight, MiddleBottom},
                        {InnerLeft, MiddleBottom},
                        LeftJoint});
    }
}

// A band of the gap's width along a border, reaching past both of its ends.
QPainterPath GapBand(const QLineF& border) {
    const QLineF unit = border.unitVector();
    const QPointF along(unit.dx() * GapWidth / 2, unit.dy() * GapWidth / 2);
    const QPointF across(-along.y(), along.x());
    const QPointF start = border.p1() - along;
    const QPointF end = border.p2() + along;
    return Polygon({start + across, end + across, end - across, start - across});
}

// The narrow gaps: a band along every border between two pieces.
QPainterPath Gaps() {
    const std::array<QLineF, 10> borders{{
        {TopLeft, QPointF(InnerLeft, TopInner)},
        {TopRight, QPointF(InnerRight, TopInner)},
        {BottomLeft, QPointF(InnerLeft, BottomInner)},
        {BottomRight, QPointF(InnerRight, BottomInner)},
        {MiddleLeft, LeftJoint},
        {LeftJoint, QPointF(InnerLeft, MiddleTop)},
        {LeftJoint, QPointF(InnerLeft, MiddleBottom)},
        {MiddleRight, RightJoint},
        {RightJoint, QPointF(InnerRight, MiddleTop)},
        {RightJoint, QPointF(InnerRight, MiddleBottom)},
    }};
    QPainterPath gaps;
    for (const QLineF& border : borders)
        gaps = gaps.united(GapBand(border));
    return gaps;
}

// The upright outline with its four outer corners rounded.
QPainterPath RoundedOutline() {
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(OuterLeft, Top), QPointF(OuterRight, Bottom)), CornerRadius, CornerRadius);
    return path;
}

QTransform LeanTransform() { return QTransform(1, 0, -Lean, 1, Lean * LeanOriginY, 0); }

}  // namespace

unsigned LitSegments(int digit) {
    static constexpr std::array<unsigned, 10> Table{
        SegA | SegB | SegC | SegD | SegE | SegF,
        SegB | SegC,
        SegA | SegB | SegD | SegE | SegG,
        SegA | SegB | SegC | SegD | SegG,
        SegB | SegC | SegF | SegG,
        SegA | SegC | SegD | SegF | SegG,
        SegA | SegC | SegD | SegE | SegF | SegG,
        SegA | SegB | SegC,
        SegA | SegB | SegC | SegD | SegE | SegF | SegG,
        SegA | SegB | SegC | SegD | SegF | SegG,
    };
    return Table.at(static_cast<std::size_t>(digit));
}

QPainterPath GlyphOutline(unsigned segments) {
    const QPainterPath gaps = Gaps();
    const QPainterPath outline = RoundedOutline();
    // The pieces are cut one by one: after the gaps they no longer touch.
    QPainterPath upright;
    upright.setFillRule(Qt::WindingFill);
    for (unsigned bit = SegA; bit <= SegG; bit <<= 1) {
        if (segments & bit)
            upright.addPath(Segment(bit).subtracted(gaps).intersected(outline));
    }
    return LeanTransform().map(upright);
}

QRectF PointDiscBox() { return QRectF(1619, 2189, 261, 258); }
