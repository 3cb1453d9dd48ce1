/*
 * Gives tests a raw byte connection to a serial device or to a TCP port on the loopback address.
 * Terminal and Tcp make the client, which owns its descriptor and closes it when destroyed; Send
 * and Receive then move frames as bytes, and FromHex turns readable text into such frames. A
 * failed TCP connection yields a client without a descriptor, so Connected has to be asked before
 * sending.
 */
#include "meter_wire.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "Polling.h"

namespace {

constexpr int ReceiveBoundMs = 3000;

}  // namespace

Bytes FromHex(const std::string& text) {
    std::istringstream in(text);
    Bytes bytes;
    std::string byte;
    while (in >> byte)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(byte, nullptr, 16)));
    return bytes;
}

WireClient::~WireClient() {
    if (fd_ >= 0)
        close(fd_);
}

// The source is left with -1, so that just one of the two destructors closes the descriptor.
WireClient::WireClient(WireClient&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

WireClient WireClient::Terminal(const std::string& device) {
    const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot open " + device);
    termios line{};
    tcgetattr(fd, &line);
    // Raw mode stops echo, line editing and newline translation, which would alter binary frames.
    cfmakeraw(&line);
    cfsetspeed(&line, B19200);
    tcsetattr(fd, TCSANOW, &line);
    return WireClient(fd);
}

WireClient WireClient::Tcp(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        return WireClient(fd);
    if (fd >= 0)
        close(fd);
    return WireClient(-1);
}

void WireClient::Send(const Bytes& bytes) const {
    if (write(fd_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        throw std::runtime_error("write failed");
}

Bytes WireClient::Receive(std::size_t count) const {
    Bytes received;
    const Deadline deadline(ReceiveBoundMs);
    while (received.size() < count && !deadline.Passed()) {
        pollfd state{fd_, POLLIN, 0};
        if (poll(&state, 1, 50) <= 0)
            continue;
        std::uint8_t chunk[512];
        // Asking for no more than is missing leaves later bytes for the next call: with 8 of 11
        // in, this read takes at most 3.
        const ssize_t got = read(fd_, chunk, std::min(sizeof chunk, count - received.size()));
        if (got <= 0)
            break;
        received.insert(received.end(), chunk, chunk + got);
    }
    return received;
}

bool WireClient::Readable() const {
    pollfd state{fd_, POLLIN, 0};
    return poll(&state, 1, 0) > 0;
}

int WireClient::ReadError() const {
    std::uint8_t byte = 0;
    // recv needs a socket, so this does not serve a terminal; a waiting byte is taken out and
    // gives -1.
    const ssize_t got = recv(fd_, &byte, 1, MSG_DONTWAIT);
    if (got == 0)
        return 0;
    return got < 0 && errno != EAGAIN ? errno : -1;
}
