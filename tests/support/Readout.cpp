#include "Readout.h"

#include <QColor>
#include <QPointF>

#include <array>
#include <cstdlib>

#include "app/Display.h"

namespace e2e {

namespace {

// The digit pictures and the size the window squeezes them into.
constexpr double PictureWidth = 1950;
constexpr double PictureHeight = 2509;

// Every edge of the glyph moves 290 pixels left over 1700 down, counted from
// the row y = 300, where the upright segment centres are measured.
constexpr double Lean = 290.0 / 1700.0;
constexpr double LeanRow = 300;

// The centre of an upright segment at picture row y, moved by the lean.
QPointF Leaning(double xAtLeanRow, double y) { return {xAtLeanRow - (y - LeanRow) * Lean, y}; }

// Segment centres in picture pixels, a to g. Left and right verticals are
// centred at x 516 and 1716 on the lean row; the upper ones lie between the
// top and middle bars (y 712), the lower ones between middle and bottom bars
// (y 1790); the bars are centred at y 172, 1252 and 2328.
constexpr double LeftColumn = 516, RightColumn = 1716, MiddleColumn = (LeftColumn + RightColumn) / 2;
const std::array<QPointF, 7> SegmentCentres = {
    Leaning(MiddleColumn, 172),   // a
    Leaning(RightColumn, 712),    // b
    Leaning(RightColumn, 1790),   // c
    Leaning(MiddleColumn, 2328),  // d
    Leaning(LeftColumn, 1790),    // e
    Leaning(LeftColumn, 712),     // f
    Leaning(MiddleColumn, 1252),  // g
};
// The centre of the decimal point's disc, box x 1619 ... 1879, y 2189 ... 2446.
const QPointF PointCentre{1749, 2317.5};

// Segments a ... g as bits 0 ... 6, for the digits 0 ... 9.
constexpr std::array<unsigned, 10> DigitSegments = {
    0b0111111, 0b0000110, 0b1011011, 0b1001111, 0b1100110, 0b1101101, 0b1111101, 0b0000111, 0b1111111, 0b1101111,
};

enum class Sample { Lit, Unlit, Unclear };

bool IsLit(const QColor& c) { return std::abs(c.red() - 237) < 40 && c.green() < 80 && c.blue() < 80; }
// A stale readout is drawn at a third of its difference from the background.
bool IsDimmedLit(const QColor& c) { return std::abs(c.red() - 104) < 30 && c.green() < 60 && c.blue() < 60; }
bool IsBackground(const QColor& c) {
    return std::abs(c.red() - 37) < 20 && std::abs(c.green() - 37) < 20 && std::abs(c.blue() - 37) < 20;
}

// A 5 x 5 patch around the point, so that one stray edge pixel cannot decide.
Sample SampleAt(const QImage& window, QPoint centre) {
    int lit = 0, unlit = 0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const QPoint p = centre + QPoint(dx, dy);
            if (!window.rect().contains(p))
                return Sample::Unclear;
            const QColor c(window.pixel(p));
            lit += IsLit(c) || IsDimmedLit(c) ? 1 : 0;
            unlit += IsBackground(c) ? 1 : 0;
        }
    if (lit >= 20)
        return Sample::Lit;
    return unlit >= 20 ? Sample::Unlit : Sample::Unclear;
}

struct Position {
    QPoint origin;
    QSize size;

    QPoint OnScreen(const QPointF& picturePoint) const {
        return origin + QPoint(static_cast<int>(picturePoint.x() * size.width() / PictureWidth),
                               static_cast<int>(picturePoint.y() * size.height() / PictureHeight));
    }
};

char ReadDigit(const QImage& window, const Position& position) {
    unsigned segments = 0;
    for (std::size_t s = 0; s < SegmentCentres.size(); ++s) {
        const Sample sample = SampleAt(window, position.OnScreen(SegmentCentres[s]));
        if (sample == Sample::Unclear)
            return '?';
        segments |= sample == Sample::Lit ? 1u << s : 0u;
    }
    if (segments == 0)
        return ' ';
    for (std::size_t digit = 0; digit < DigitSegments.size(); ++digit)
        if (DigitSegments[digit] == segments)
            return static_cast<char>('0' + digit);
    return '?';
}

}  // namespace

std::string ReadReadout(const QImage& window) {
    // The initial-size layout, as the display places its positions.
    const int width = DigitWidthFor(window.width());
    const QSize size(width, DigitHeightInitial);
    const std::array<Position, 3> positions = {Position{{DigitLeft(1, width), DigitTopInitial}, size},
                                               Position{{DigitLeft(2, width), DigitTopInitial}, size},
                                               Position{{DigitLeft(3, width), DigitTopInitial}, size}};
    std::string text;
    text += ReadDigit(window, positions[0]);
    text += ReadDigit(window, positions[1]);
    switch (SampleAt(window, positions[1].OnScreen(PointCentre))) {
    case Sample::Lit: text += '.'; break;
    case Sample::Unclear: text += '?'; break;
    case Sample::Unlit: break;
    }
    text += ReadDigit(window, positions[2]);
    return text;
}

int CountPixels(const QImage& image, const QRect& area, const std::function<bool(const QColor&)>& test) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += test(QColor(image.pixel(x, y))) ? 1 : 0;
    return count;
}

}  // namespace e2e
