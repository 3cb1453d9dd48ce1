#include "meter_pty.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <filesystem>

#include "meter/MeterFrames.h"

namespace fs = std::filesystem;

MeterPty::MeterPty() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
        return;
    slavePath_ = ptsname(master_);
    const fs::path ports = fs::current_path() / "config" / "krx45d" / "ports";
    fs::create_directories(ports);
    fs::create_symlink(slavePath_, ports / "COM9");
    previousConfig_ = getenv("XDG_CONFIG_HOME") ? getenv("XDG_CONFIG_HOME") : "";
    setenv("XDG_CONFIG_HOME", (fs::current_path() / "config").c_str(), 1);
}

MeterPty::~MeterPty() {
    if (answerer_.joinable())
        answerer_.join();
    if (previousConfig_.empty())
        unsetenv("XDG_CONFIG_HOME");
    else
        setenv("XDG_CONFIG_HOME", previousConfig_.c_str(), 1);
    if (master_ >= 0)
        close(master_);
}

void MeterPty::Reply(int reading) const {
    TBytes reply;
    reply.SetLength(MeterReplyLength);
    const Byte bytes[] = {MeterStation, ReadInputRegisters, ReplyByteCount, 0x00, 0x00,
                          static_cast<Byte>(reading >> 8), static_cast<Byte>(reading & 0xFF), 0x00, 0x00};
    for (int i = 0; i < 9; ++i)
        reply[i] = bytes[i];
    const std::uint16_t crc = ModbusCrc(reply, 9);
    reply[9] = static_cast<Byte>(crc & 0xFF);
    reply[10] = static_cast<Byte>(crc >> 8);
    (void)!write(master_, reply.data(), MeterReplyLength);
}

long MeterPty::Requested() const {
    std::array<unsigned char, 64> buffer{};
    fcntl(master_, F_SETFL, O_NONBLOCK);
    return read(master_, buffer.data(), buffer.size());
}

void MeterPty::AnswerAfter(std::chrono::milliseconds delay, int reading) {
    answerer_ = std::thread([this, delay, reading] {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        std::size_t received = 0;
        while (received < MeterRequest.size() && std::chrono::steady_clock::now() < giveUp) {
            pollfd ready{master_, POLLIN, 0};
            std::array<unsigned char, 64> buffer{};
            if (poll(&ready, 1, 50) > 0) {
                const ssize_t got = read(master_, buffer.data(), buffer.size());
                received += got > 0 ? static_cast<std::size_t>(got) : 0;
            }
        }
        if (received < MeterRequest.size())
            return;
        std::this_thread::sleep_for(delay);
        Reply(reading);
    });
}
