// Kept apart: the kernel's termios2 header clashes with <termios.h>.
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include "line_model.h"

LineFrame FrameOf(int fd) {
    termios2 line{};
    // Rate 0 makes LineModel::CharacterTime return no time at all, so bytes then go unpaced.
    if (ioctl(fd, TCGETS2, &line) != 0)
        return {10, 0};
    unsigned dataBits = 8;
    switch (line.c_cflag & CSIZE) {
    case CS5: dataBits = 5; break;
    case CS6: dataBits = 6; break;
    case CS7: dataBits = 7; break;
    default: break;
    }
    const unsigned parity = (line.c_cflag & PARENB) ? 1 : 0;
    const unsigned stop = (line.c_cflag & CSTOPB) ? 2 : 1;
    // The leading 1 is the start bit: with 8 data bits, no parity and one stop bit the sum is 10.
    return {1 + dataBits + parity + stop, line.c_ospeed};
}
