// The meter's request frame, the Modbus CRC, the wait for the reply and the
// reading taken from a reply, with or without the echo of the request before
// it.
#include "meter/MeterFrames.h"

#include <algorithm>

#include "platform/win32/WireTime.h"

namespace {

// Builds the request for a station, works out how long its reply may take, and takes the reading
// from the bytes that came back. MeterReading first cuts off an echo, found by building the same
// request again, then checks length, header and CRC before it uses the data bytes.
constexpr int RequestLength = static_cast<int>(MeterRequest.size());
constexpr DWORD ShortestWaitMilliseconds = 100;
constexpr DWORD SlackMilliseconds = 50;

bool StartsWithRequestEcho(const TBytes& reply, Byte station) {
    TBytes request;
    BuildMeterRequest(request, station);
    // The length is compared first, so std::equal never runs past a short reply.
    return reply.Length() == RequestLength + MeterReplyLength &&
           std::equal(request.data(), request.data() + RequestLength, reply.data());
}

// Needs at least 11 bytes; the caller checks that first.
bool IsWellFormedReply(const TBytes& reply, Byte station) {
    const std::uint16_t crc = ModbusCrc(reply, MeterReplyLength - 2);
    return reply[0] == station && reply[1] == ReadInputRegisters && reply[2] == ReplyByteCount &&
           reply[MeterReplyLength - 2] == (crc & 0xFF) && reply[MeterReplyLength - 1] == (crc >> 8);
}

}  // namespace

DWORD MeterReplyWaitMilliseconds(const DCB& line) {
    const std::int64_t onTheWire = WireMilliseconds(line, RequestLength + MeterReplyLength);
    // At 2400 baud 8N1 the 19 bytes are 190 bits, about 79 ms, so the slack takes the wait past
    // 100 ms; at 9600 about 20 + 50 stays below it and 100 is returned.
    return std::max(ShortestWaitMilliseconds, static_cast<DWORD>(onTheWire) + SlackMilliseconds);
}

void BuildMeterRequest(TBytes& frame, Byte station) {
    frame.SetLength(RequestLength);
    for (int i = 0; i < frame.Length(); ++i)
        frame[i] = MeterRequest[static_cast<std::size_t>(i)];
    if (station == MeterStation)
        return;
    // The station goes in before the CRC is taken, because the CRC covers it.
    frame[0] = station;
    const std::uint16_t crc = ModbusCrc(frame, RequestLength - 2);
    frame[RequestLength - 2] = static_cast<Byte>(crc & 0xFF);
    frame[RequestLength - 1] = static_cast<Byte>(crc >> 8);
}

std::uint16_t ModbusCrc(const TBytes& frame, int count) {
    std::uint16_t crc = 0xFFFF;
    for (int i = 0; i < count; ++i) {
        crc ^= frame[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : static_cast<std::uint16_t>(crc >> 1);
    }
    return crc;
}

std::optional<int> MeterReading(const TBytes& reply, Byte station) {
    TBytes frame = reply;
    if (StartsWithRequestEcho(frame, station))
        frame = TBytes(reply.data() + RequestLength, MeterReplyLength);
    if (frame.Length() != MeterReplyLength || !IsWellFormedReply(frame, station))
        return std::nullopt;
    // Bytes 0x02 and 0x58 give 2 * 256 + 88 = 600, which is 60.0 dB.
    return frame[ReadingHighByte] * 256 + frame[ReadingLowByte];
}
