/*
 * Creates a pseudo-terminal and publishes its slave side under a symbolic link in the ports
 * folder. Open makes the pty first, because the link needs the slave's path. An entry already
 * there is refused or, with take-over, replaced while its old target is remembered. Close removes
 * the link, restores the remembered target and closes the master, after which the object can be
 * opened again.
 */
#include "pty_port.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

namespace {

// A rate that is not listed falls back to 19200 without a message, so 14400 gives B19200.
speed_t SpeedOf(int baud) {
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

// What an existing entry is, for the messages about it.
std::string DescribeEntry(const std::string& path) {
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink(path, error);
    return error ? std::string("is there and is no link") : "is there, a link to " + target.string();
}

}  // namespace

std::string PortsEntry(const std::string& port) {
    // Found the way the readout finds it: a relative XDG_CONFIG_HOME does not count.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // Without HOME the path is relative to the working directory: COM9 becomes
    // ./.config/krx45d/ports/COM9.
    const char* home = std::getenv("HOME");
    const std::string base = config && config[0] == '/' ? config : std::string(home ? home : ".") + "/.config";
    return base + "/krx45d/ports/" + port;
}

PtyPort::PtyPort(std::string linkPath, int baud, bool takeOver)
    : link_(std::move(linkPath)), baud_(baud), takeOver_(takeOver) {}

PtyPort::~PtyPort() { Close(); }

// When only the link fails, the pty stays open until Close or the destructor releases it.
bool PtyPort::Open() { return CreatePty() && Link(); }

bool PtyPort::CreatePty() {
    // O_NOCTTY keeps the pty from becoming the meter's controlling terminal, O_CLOEXEC keeps the
    // master out of programs it might start.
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

bool PtyPort::Link() {
    std::error_code error;
    // The error is not looked at here: a folder that could not be made shows up as the failure of
    // symlink below.
    std::filesystem::create_directories(std::filesystem::path(link_).parent_path(), error);
    // symlink does not overwrite an existing entry but fails with EEXIST, so checking and creating
    // are a single step.
    if (symlink(slave_.c_str(), link_.c_str()) == 0)
        return true;
    if (errno != EEXIST) {
        std::fprintf(stderr, "krx45d-meter: cannot link %s: %s\n", link_.c_str(), std::strerror(errno));
        return false;
    }
    if (takeOver_)
        return TakeOver();
    // Someone else's entry, most likely the user's own device: it stays.
    std::fprintf(stderr,
                 "krx45d-meter: %s %s; the meter leaves it as it is. Remove it, choose another --port, or give "
                 "--take-over to stand in for it until the meter ends.\n",
                 link_.c_str(), DescribeEntry(link_).c_str());
    return false;
}

bool PtyPort::TakeOver() {
    std::error_code error;
    // Reading the link fails for a plain file or a device node, so neither gets as far as unlink.
    const std::filesystem::path target = std::filesystem::read_symlink(link_, error);
    if (error) {
        std::fprintf(stderr, "krx45d-meter: %s %s; only a link is taken over.\n", link_.c_str(),
                     DescribeEntry(link_).c_str());
        return false;
    }
    if (unlink(link_.c_str()) != 0) {
        std::fprintf(stderr, "krx45d-meter: cannot take over %s: %s\n", link_.c_str(), std::strerror(errno));
        return false;
    }
    // Set only once the old link is gone. A non-empty target is what tells Close that there is
    // something to restore.
    takenTarget_ = target.string();
    if (symlink(slave_.c_str(), link_.c_str()) != 0) {
        std::fprintf(stderr, "krx45d-meter: cannot link %s: %s\n", link_.c_str(), std::strerror(errno));
        // The old link is already removed at this point, so it has to come back now.
        PutBack();
        return false;
    }
    std::fprintf(stderr, "krx45d-meter: %s stands in for the link to %s until the meter ends\n", link_.c_str(),
                 takenTarget_.c_str());
    return true;
}

void PtyPort::PutBack() {
    if (symlink(takenTarget_.c_str(), link_.c_str()) != 0)
        std::fprintf(stderr, "krx45d-meter: cannot put back %s -> %s: %s\n", link_.c_str(), takenTarget_.c_str(),
                     std::strerror(errno));
    takenTarget_.clear();
}

void PtyPort::Close() {
    // An empty slave path means not opened or already closed, which lets the destructor follow an
    // explicit Close.
    if (!slave_.empty()) {
        std::error_code error;
        // If the entry cannot be read as a link, the result is an empty path, which differs from
        // slave_, and the entry stays.
        if (std::filesystem::read_symlink(link_, error) == slave_) {
            unlink(link_.c_str());
            if (!takenTarget_.empty())
                PutBack();
        }
    }
    if (master_ >= 0)
        close(master_);
    master_ = -1;
    slave_.clear();
}
