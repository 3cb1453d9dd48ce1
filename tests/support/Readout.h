// Reads the three seven-segment digits and the point back from a screenshot
// of the main window at its initial size.
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

#include <functional>
#include <string>

namespace e2e {

// The readout as the window shows it, live or dimmed: "65.4", "100", blanks
// for positions with no digit ("   " before the first reading), '?' where the
// segments lit form no digit or a sample is neither lit nor background.
std::string ReadReadout(const QImage& window);

// The pixels of the area, as opaque colours, that pass the test.
int CountPixels(const QImage& image, const QRect& area, const std::function<bool(const QColor&)>& test);

}  // namespace e2e
