// Tells which of a few texts a white status label shows, by drawing each one
// as the program draws its labels and comparing the pixels.
#pragma once

#include <QImage>
#include <QPoint>

#include <string>
#include <vector>

namespace e2e {

// The candidate that matches the label drawn at `origin` of the window best.
std::string BestMatchingText(const QImage& window, QPoint origin, const std::vector<std::string>& candidates);

// Lit text pixels in the label's place, to tell a shown label from a hidden one.
int TextPixels(const QImage& window, QPoint origin);

}  // namespace e2e
