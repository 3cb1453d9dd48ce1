// Reads the three seven-segment digits and the point back from a screenshot
// of the main window at its initial size.
#pragma once

#include <QImage>

#include <string>

namespace e2e {

// The readout as the window shows it, live or dimmed: "65.4", "100", blanks
// for positions with no digit ("   " before the first reading), '?' where the
// segments lit form no digit or a sample is neither lit nor background.
std::string ReadReadout(const QImage& window);

}  // namespace e2e
