// Small clients of the simulated meter for its tests: raw frames over its
// pseudo-terminal and over TCP on 127.0.0.1, with frames written as text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// "0A 04 00 00" as bytes.
Bytes FromHex(const std::string& text);

// A client on one descriptor: a terminal or a TCP connection.
class WireClient {
public:
    ~WireClient();
    WireClient(const WireClient&) = delete;
    WireClient& operator=(const WireClient&) = delete;

    // The device opened raw, as a program opens its port.
    static WireClient Terminal(const std::string& device);
    // A connection to 127.0.0.1:port; Connected() is false when it was refused.
    static WireClient Tcp(int port);
    WireClient(WireClient&& other) noexcept;

    bool Connected() const { return fd_ >= 0; }
    void Send(const Bytes& bytes) const;
    // Up to count bytes, waiting until they are in or a bound that only a
    // fault reaches has passed.
    Bytes Receive(std::size_t count) const;
    // Whether a byte (or the end, or a reset) is waiting right now.
    bool Readable() const;
    // The error that a read meets now: 0 at the end of a connection that
    // was closed, ECONNRESET after a reset; -1 while it stays open.
    int ReadError() const;

private:
    explicit WireClient(int fd) : fd_(fd) {}
    int fd_ = -1;
};
