// The JPEG pictures compiled into the program.
#pragma once

#include <cstddef>
#include <cstdint>

struct EmbeddedPicture {
    const std::uint8_t* Data;
    std::size_t Size;
};

EmbeddedPicture BackgroundPicture();
EmbeddedPicture PowerPicture();
// Digit d (0 ... 9), without and with the decimal point.
EmbeddedPicture DigitPicture(int digit);
EmbeddedPicture PointPicture(int digit);
