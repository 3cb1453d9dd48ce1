/*
 * Recognises a label by rendering instead of reading characters: each candidate is painted into a
 * small image, and the one whose pixels differ least in lightness from the window wins. The
 * nearest candidate comes back even when none matches exactly, so callers must list the texts that
 * may appear. Counting lit pixels needs no font or application object.
 */
#include "StatusText.h"

#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>

#include <cstdlib>
#include <limits>

namespace e2e {

namespace {

// A status label's box up to where the next one starts, 40 pixels on.
const QSize LabelBox(38, 13);
const QColor Background(37, 37, 37);

// Drawing text needs a GUI application; the offscreen one does.
void EnsureGuiApplication() {
    if (QGuiApplication::instance())
        return;
    // Qt keeps references to argc and argv for the application's lifetime, so they are static.
    static int argc = 1;
    static char name[] = "e2e";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
    QFont::insertSubstitutions("MS Sans Serif", {"Liberation Sans"});
}

// White 11-pixel "MS Sans Serif" from the label's top-left corner.
QImage DrawLabel(const std::string& text) {
    QImage image(LabelBox, QImage::Format_RGB32);
    image.fill(Background);
    QPainter painter(&image);
    QFont font("MS Sans Serif");
    font.setPixelSize(11);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(QPoint(0, 0), LabelBox), Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(text));
    return image;
}

// Zero means identical lightness; the largest sum is 38 * 13 * 255 = 125970. The whole box at
// origin must lie inside the window.
long Difference(const QImage& window, QPoint origin, const QImage& label) {
    long sum = 0;
    for (int y = 0; y < LabelBox.height(); ++y)
        for (int x = 0; x < LabelBox.width(); ++x)
            sum += std::abs(QColor(window.pixel(origin + QPoint(x, y))).lightness() -
                            QColor(label.pixel(x, y)).lightness());
    return sum;
}

}  // namespace

std::string BestMatchingText(const QImage& window, QPoint origin, const std::vector<std::string>& candidates) {
    EnsureGuiApplication();
    std::string best;
    long bestDifference = std::numeric_limits<long>::max();
    for (const std::string& candidate : candidates) {
        const long difference = Difference(window, origin, DrawLabel(candidate));
        // Strictly less, so the earlier candidate wins a tie; an empty list gives an empty string.
        if (difference < bestDifference) {
            bestDifference = difference;
            best = candidate;
        }
    }
    return best;
}

// The background's lightness is 37, far below 180, so bare background counts 0.
int TextPixels(const QImage& window, QPoint origin) {
    int count = 0;
    for (int y = 0; y < LabelBox.height(); ++y)
        for (int x = 0; x < LabelBox.width(); ++x)
            count += QColor(window.pixel(origin + QPoint(x, y))).lightness() > 180 ? 1 : 0;
    return count;
}

}  // namespace e2e
