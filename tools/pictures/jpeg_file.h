// Writing a picture as a baseline JPEG file in the form's file format.
#pragma once

#include <QImage>
#include <string>

// Baseline, 8 bits, YCbCr with 2 x 2 luminance sampling, a restart marker
// after every row of 16 x 16 units, and the metadata segments. Throws
// std::runtime_error when the file cannot be written.
void WriteJpegFile(const QImage& image, const std::string& path);
