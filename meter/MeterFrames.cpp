#include "meter/MeterFrames.h"

#include <algorithm>

namespace {

constexpr int RequestLength = static_cast<int>(MeterRequest.size());

bool StartsWithRequestEcho(const TBytes& Reply) {
    return Reply.Length() == RequestLength + MeterReplyLength &&
           std::equal(MeterRequest.begin(), MeterRequest.end(), Reply.data());
}

bool IsWellFormedReply(const TBytes& Reply) {
    const std::uint16_t crc = ModbusCrc(Reply, MeterReplyLength - 2);
    return Reply[0] == MeterStation && Reply[1] == ReadInputRegisters && Reply[2] == ReplyByteCount &&
           Reply[MeterReplyLength - 2] == (crc & 0xFF) && Reply[MeterReplyLength - 1] == (crc >> 8);
}

}  // namespace

void BuildMeterRequest(TBytes& Frame) {
    Frame.SetLength(RequestLength);
    for (int i = 0; i < Frame.Length(); ++i)
        Frame[i] = MeterRequest[static_cast<std::size_t>(i)];
}

std::uint16_t ModbusCrc(const TBytes& Frame, int Count) {
    std::uint16_t crc = 0xFFFF;
    for (int i = 0; i < Count; ++i) {
        crc ^= Frame[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : static_cast<std::uint16_t>(crc >> 1);
    }
    return crc;
}

std::optional<int> MeterReading(const TBytes& Reply) {
    TBytes frame = Reply;
    if (StartsWithRequestEcho(frame))
        frame = TBytes(Reply.data() + RequestLength, MeterReplyLength);
    if (frame.Length() != MeterReplyLength || !IsWellFormedReply(frame))
        return std::nullopt;
    return frame[ReadingHighByte] * 256 + frame[ReadingLowByte];
}
