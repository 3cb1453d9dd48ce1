// Draws the 22 pictures of the main form and writes them as JPEG files into
// the folder given: background.jpg, power.jpg, digit0.jpg ... digit9.jpg and
// point0.jpg ... point9.jpg.
#include <QImage>
#include <QPainter>
#include <exception>
#include <iostream>
#include <string>

#include "digit_glyph.h"
#include "jpeg_file.h"
#include "picture_colors.h"
#include "power_symbol.h"

namespace {

constexpr int PictureWidth = 1950;
constexpr int PictureHeight = 2509;

QImage Background() {
    QImage image(PictureWidth, PictureHeight, QImage::Format_RGB32);
    image.fill(BackgroundColor);
    return image;
}

void Fill(QImage& image, const QPainterPath& shape) {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(shape, SegmentColor);
}

QPainterPath Disc() {
    QPainterPath disc;
    disc.addEllipse(PointDiscBox());
    return disc;
}

void WriteDigitPictures(const std::string& folder, int digit) {
    QImage picture = Background();
    Fill(picture, GlyphOutline(LitSegments(digit)));
    WriteJpegFile(picture, folder + "/digit" + std::to_string(digit) + ".jpg");
    // The point picture is the digit picture with the disc added.
    Fill(picture, Disc());
    WriteJpegFile(picture, folder + "/point" + std::to_string(digit) + ".jpg");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " OUTPUT-FOLDER\n";
        return 2;
    }
    const std::string folder = argv[1];
    try {
        WriteJpegFile(Background(), folder + "/background.jpg");
        WriteJpegFile(PowerSymbolPicture(), folder + "/power.jpg");
        for (int digit = 0; digit <= 9; ++digit)
            WriteDigitPictures(folder, digit);
    } catch (const std::exception& error) {
        std::cerr << error.what() << '\n';
        return 1;
    }
    return 0;
}
