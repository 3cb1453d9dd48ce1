// The time-history picture: the level over local time, one panel per port,
// as SVG or PNG. Needs a QGuiApplication for its fonts.
#pragma once

#include <string>

#include "report/PlotRequest.h"

class QPainter;

namespace report {

// The picture's size: about A4 landscape at 150 dpi.
constexpr int PlotWidth = 1600;
constexpr int PlotHeight = 1000;

void DrawPlot(QPainter& painter, const PlotRequest& request);
// Writes the picture, SVG or PNG by the file name, through a temporary file
// beside it that replaces it once whole; the reason on failure.
bool SavePlot(const std::string& path, const PlotRequest& request, std::string& error);

}  // namespace report
