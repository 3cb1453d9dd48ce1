/*
 * Plays the meter's side of the serial line. The constructor maps the pseudo-terminal to COM9; a
 * test then replies directly, or has a thread wait for the request and answer it after a delay.
 */
#include "meter_pty.h"

#include <filesystem>

#include "meter/MeterFrames.h"

namespace fs = std::filesystem;

MeterPty::MeterPty() : configHome_(fs::current_path() / "config") { device_.MapPort(configHome_.Folder(), "COM9"); }

// Joins the thread while the device it uses still exists; destroying a joinable thread would also
// end the program.
MeterPty::~MeterPty() { AwaitAnswer(); }

void MeterPty::Reply(int reading) const {
    TBytes reply;
    reply.SetLength(MeterReplyLength);
    // The reading travels high byte first: 654 is sent as 0x02, 0x8E.
    const Byte bytes[] = {MeterStation,
                          ReadInputRegisters,
                          ReplyByteCount,
                          0x00,
                          0x00,
                          static_cast<Byte>(reading >> 8),
                          static_cast<Byte>(reading & 0xFF),
                          0x00,
                          0x00};
    for (int i = 0; i < 9; ++i)
        reply[i] = bytes[i];
    const std::uint16_t crc = ModbusCrc(reply, 9);
    // The CRC covers the nine bytes before it and, unlike the reading, goes low byte first.
    reply[9] = static_cast<Byte>(crc & 0xFF);
    reply[10] = static_cast<Byte>(crc >> 8);
    device_.Send(std::string(reinterpret_cast<const char*>(reply.data()), MeterReplyLength));
}

std::string MeterPty::Request() const { return device_.Receive(MeterRequest.size()); }

void MeterPty::AwaitAnswer() {
    if (answerer_.joinable())
        answerer_.join();
}

void MeterPty::AnswerAfter(std::chrono::milliseconds delay, int reading) {
    // Assigning to a thread that is still joinable would end the program.
    AwaitAnswer();
    answerer_ = std::thread([this, delay, reading] {
        if (Request() != RequestBytes())
            return;
        std::this_thread::sleep_for(delay);
        Reply(reading);
    });
}

std::string RequestBytes() { return std::string(MeterRequest.begin(), MeterRequest.end()); }
