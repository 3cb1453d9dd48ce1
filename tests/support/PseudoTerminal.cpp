/*
 * Opens a pseudo-terminal pair, keeps the master descriptor and remembers the slave only by its
 * path. Sending, receiving and the line settings all go through the master. After Close, master_
 * is -1 and the object can no longer be used for them.
 */
#include "PseudoTerminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <stdexcept>

PseudoTerminal::PseudoTerminal() {
    int slave = -1;
    char name[256] = {};
    if (openpty(&master_, &slave, name, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    // Only the path is needed from here on; whoever opens the device gets a descriptor of its own.
    close(slave);
    slavePath_ = name;
}

PseudoTerminal::~PseudoTerminal() { Close(); }

void PseudoTerminal::Close() {
    if (master_ >= 0)
        close(master_);
    master_ = -1;
}

void PseudoTerminal::MapPort(const std::filesystem::path& configHome, const std::string& portName) const {
    const std::filesystem::path folder = configHome / "krx45d" / "ports";
    std::filesystem::create_directories(folder);
    // create_symlink fails on an existing name, so a mapping made earlier goes first.
    std::filesystem::remove(folder / portName);
    std::filesystem::create_symlink(slavePath_, folder / portName);
}

void PseudoTerminal::Send(const std::string& bytes) const {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // write may take only part of the bytes; the loop goes on from there.
        const ssize_t put = write(master_, bytes.data() + done, bytes.size() - done);
        if (put <= 0)
            throw std::runtime_error("write to the far end failed");
        done += static_cast<std::size_t>(put);
    }
}

std::string PseudoTerminal::Receive(std::size_t count) const {
    std::string received;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (received.size() < count && std::chrono::steady_clock::now() < deadline) {
        pollfd state{master_, POLLIN, 0};
        // Nothing within 50 ms leads back to the deadline check.
        if (poll(&state, 1, 50) <= 0 || !(state.revents & POLLIN))
            continue;
        char chunk[4096];
        // Never reads past count: with 3 of 8 bytes in, it asks for at most 5, and the rest waits
        // for the next call.
        const ssize_t got = read(master_, chunk, std::min(sizeof chunk, count - received.size()));
        if (got <= 0)
            break;
        received.append(chunk, static_cast<std::size_t>(got));
    }
    return received;
}

termios PseudoTerminal::Line() const {
    termios line{};
    tcgetattr(master_, &line);
    return line;
}

void PseudoTerminal::SetLine(const termios& line) const { tcsetattr(master_, TCSANOW, &line); }

unsigned PseudoTerminal::Speed() const { return LineSpeed(master_); }

bool HeldByAnother(const std::string& device) {
    const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return errno == EBUSY;
    // A lock obtained here ends with the close below. A device that cannot be opened for a reason
    // other than EBUSY counts as not held.
    const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);
    return held;
}
