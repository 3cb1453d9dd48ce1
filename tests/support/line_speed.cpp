// Kept apart: the kernel's termios2 header clashes with <termios.h>.
#include <asm/termbits.h>
#include <sys/ioctl.h>

unsigned LineSpeed(int fd) {
    termios2 line{};
    ioctl(fd, TCGETS2, &line);
    return line.c_ospeed;
}
