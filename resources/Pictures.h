// The JPEG pictures and the PNG icons compiled into the program.
#pragma once

#include <cstddef>
#include <cstdint>

struct EmbeddedPicture {
    const std::uint8_t* data;
    std::size_t size;
};

EmbeddedPicture BackgroundPicture();
EmbeddedPicture PowerPicture();
// Digit d (0 ... 9), without and with the decimal point.
EmbeddedPicture DigitPicture(int digit);
EmbeddedPicture PointPicture(int digit);
// The program's icon, the same as its menu entry's: PNG images of one picture
// at several sizes, the smallest first.
int IconPictureCount();
EmbeddedPicture IconPicture(int index);
