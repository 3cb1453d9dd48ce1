#include "resources/Pictures.h"

#include <cstdint>

// Laid out by the generated assembler file: the pictures in this order, and
// the offset of each from the start followed by the end offset.
extern "C" const std::uint8_t krx45d_pictures[];
extern "C" const std::uint32_t krx45d_picture_offsets[];

namespace {

enum PictureIndex {
    BackgroundIndex = 0,
    PowerIndex = 1,
    FirstDigitIndex = 2,
    FirstPointIndex = 12,
    FirstIconIndex = 22
};

EmbeddedPicture Embedded(int index) {
    const std::uint32_t begin = krx45d_picture_offsets[index];
    const std::uint32_t end = krx45d_picture_offsets[index + 1];
    return {krx45d_pictures + begin, end - begin};
}

}  // namespace

EmbeddedPicture BackgroundPicture() { return Embedded(BackgroundIndex); }

EmbeddedPicture PowerPicture() { return Embedded(PowerIndex); }

EmbeddedPicture DigitPicture(int digit) { return Embedded(FirstDigitIndex + digit); }

EmbeddedPicture PointPicture(int digit) { return Embedded(FirstPointIndex + digit); }

int IconPictureCount() { return KRX45D_ICON_COUNT; }

EmbeddedPicture IconPicture(int index) { return Embedded(FirstIconIndex + index); }
