// The least a publisher of readings can cost its own process: a client with
// no library that connects to the broker on 127.0.0.1 and sends readings the
// size of the program's (116 bytes with topic and header) with QoS 1, for
// SECONDS, and prints the processor time its one thread used in ms
// (/proc/self/schedstat), the readings sent and its wake-ups (context
// switches), measured the way cpu_vs_mbpoll.sh measures the program.
//
// Usage: loopback_floor PORT SECONDS MODE
//   each  one reading every 200 ms, sent at once; the acknowledgement read as
//         it comes (two wake-ups a reading, as a publisher that never holds)
//   held  two readings every 400 ms, one write each; the acknowledgements read
//         at the next wake-up (one wake-up for two readings)
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

[[noreturn]] void Fail(const char* what) {
    std::perror(what);
    std::exit(1);
}

std::string Text(const std::string& text) {
    return std::string{static_cast<char>(text.size() >> 8), static_cast<char>(text.size() & 0xFF)} + text;
}

// A packet: the fixed header with the remaining length (under 128 here) and the rest.
std::string Packet(unsigned char type, const std::string& rest) {
    return std::string{static_cast<char>(type), static_cast<char>(rest.size())} + rest;
}

std::string Publish(std::uint16_t id) {
    const std::string payload =
        R"({"time":"2026-12-17T09:41:07.112+01:00","level_dB":65.4,"register":654,"port":"COM9"})";
    return Packet(0x32, Text("krx45d/floor/COM9/reading") +
                            std::string{static_cast<char>(id >> 8), static_cast<char>(id & 0xFF)} + payload);
}

void WriteAll(int socket, const std::string& bytes) {
    if (write(socket, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        Fail("write");
}

// Reads what has come; the number of acknowledgements (4 bytes each).
std::size_t ReadAcknowledgements(int socket) {
    char buffer[4096];
    const ssize_t got = read(socket, buffer, sizeof buffer);
    return got > 0 ? static_cast<std::size_t>(got) / 4 : 0;
}

std::uint64_t CpuNanoseconds() {
    std::ifstream file("/proc/self/schedstat");
    std::uint64_t ns = 0;
    file >> ns;
    return ns;
}

std::uint64_t WakeUps() {
    std::ifstream file("/proc/self/status");
    std::string line;
    std::uint64_t total = 0;
    while (std::getline(file, line))
        if (line.find("ctxt_switches:") != std::string::npos)
            total += std::strtoull(line.substr(line.find(':') + 1).c_str(), nullptr, 10);
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4)
        return 2;
    const int port = std::atoi(argv[1]);
    const int seconds = std::atoi(argv[2]);
    const bool held = std::strcmp(argv[3], "held") == 0;

    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (socket < 0 || connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        Fail("connect");
    // MQTT 3.1.1, a clean session, keep-alive 60 s.
    WriteAll(socket, Packet(0x10, Text("MQTT") + std::string{4, 2, 0, 60} + Text("krx45d-floor")));
    char connack[4];
    if (read(socket, connack, sizeof connack) != 4 || connack[0] != 0x20 || connack[3] != 0)
        Fail("connack");

    const int timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    const long periodNs = held ? 400000000L : 200000000L;
    itimerspec every{{0, periodNs}, {0, periodNs}};
    if (timer < 0 || timerfd_settime(timer, 0, &every, nullptr) != 0)
        Fail("timer");

    std::uint16_t id = 0;
    std::size_t sent = 0;
    std::size_t acknowledged = 0;
    const int settle = static_cast<int>(1000000000L / periodNs);
    const int ticks = settle + static_cast<int>(seconds * 1000000000L / periodNs);
    std::uint64_t cpu0 = 0;
    std::uint64_t wakes0 = 0;
    for (int tick = 0; tick < ticks;) {
        pollfd watched[2] = {{timer, POLLIN, 0}, {socket, POLLIN, 0}};
        // Held: the socket is not watched, the acknowledgements wait.
        if (poll(watched, held ? 1 : 2, -1) < 0)
            Fail("poll");
        if (watched[1].revents & POLLIN)
            acknowledged += ReadAcknowledgements(socket);
        if (!(watched[0].revents & POLLIN))
            continue;
        std::uint64_t expirations;
        if (read(timer, &expirations, sizeof expirations) != sizeof expirations)
            Fail("timer read");
        if (tick++ == settle) {
            cpu0 = CpuNanoseconds();
            wakes0 = WakeUps();
            sent = 0;
        }
        if (held) {
            if (acknowledged < sent)
                acknowledged += ReadAcknowledgements(socket);
            WriteAll(socket, Publish(++id));
            WriteAll(socket, Publish(++id));
            sent += 2;
        } else {
            WriteAll(socket, Publish(++id));
            ++sent;
        }
    }
    const std::uint64_t cpu = CpuNanoseconds() - cpu0;
    const std::uint64_t wakes = WakeUps() - wakes0;
    std::printf("floor-%s %.1f %zu %llu\n", argv[3], static_cast<double>(cpu) / 1e6, sent,
                static_cast<unsigned long long>(wakes));
    return 0;
}
