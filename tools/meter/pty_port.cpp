#include "pty_port.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

namespace {

speed_t SpeedOf(int baud)
{
    switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B19200;
    }
}

}  // namespace

std::string PortsEntry(const std::string& port)
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string base = config && *config ? config : std::string(std::getenv("HOME") ? std::getenv("HOME") : ".") + "/.config";
    return base + "/krx45d/ports/" + port;
}

PtyPort::PtyPort(std::string linkPath, int baud) : link_(std::move(linkPath)), baud_(baud) {}

PtyPort::~PtyPort()
{
    Close();
}

bool PtyPort::Open()
{
    return CreatePty() && Link();
}

bool PtyPort::CreatePty()
{
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        std::fprintf(stderr, "krx45d-meter: cannot create a pseudo-terminal: %s\n", std::strerror(errno));
        return false;
    }
    slave_ = ptsname(master_);
    // Raw from the start: an echoing line discipline would hand the meter's
    // own replies back to it before the program has set up the line.
    termios tio{};
    tcgetattr(master_, &tio);
    cfmakeraw(&tio);
    cfsetspeed(&tio, SpeedOf(baud_));
    tcsetattr(master_, TCSANOW, &tio);
    return true;
}

bool PtyPort::Link()
{
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(link_).parent_path(), error);
    struct stat entry{};
    if (lstat(link_.c_str(), &entry) == 0) {
        if (!S_ISLNK(entry.st_mode)) {
            std::fprintf(stderr, "krx45d-meter: %s exists and is no link; leaving it alone\n", link_.c_str());
            return false;
        }
        unlink(link_.c_str());
    }
    if (symlink(slave_.c_str(), link_.c_str()) != 0) {
        std::fprintf(stderr, "krx45d-meter: cannot link %s: %s\n", link_.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

void PtyPort::Close()
{
    if (!slave_.empty()) {
        std::error_code error;
        if (std::filesystem::read_symlink(link_, error) == slave_)
            unlink(link_.c_str());
    }
    if (master_ >= 0)
        close(master_);
    master_ = -1;
    slave_.clear();
}
