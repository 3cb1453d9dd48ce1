// Any bytes as the meter's reply: nothing may crash or read outside them, and
// a reading comes only from a reply a reference reader, written from the
// frame layout alone, accepts: station 10, function 4, six data bytes and a
// CRC that holds, alone or after the exact echo of the request.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "meter/MeterFrames.h"

namespace {

void Require(bool condition) {
    if (!condition)
        __builtin_trap();
}

// CRC-16/MODBUS by a table, as a second way beside the bitwise one under test.
class ReferenceCrc {
public:
    ReferenceCrc() {
        for (std::uint32_t byte = 0; byte < 256; ++byte) {
            std::uint32_t crc = byte;
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc >> 1) ^ ((crc & 1) != 0 ? 0xA001 : 0);
            table_[byte] = static_cast<std::uint16_t>(crc);
        }
        const std::vector<std::uint8_t> check = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
        Require((*this)(check.data(), check.size()) == 0x4B37);
    }
    std::uint16_t operator()(const std::uint8_t* bytes, std::size_t count) const {
        std::uint16_t crc = 0xFFFF;
        for (std::size_t i = 0; i < count; ++i)
            crc = static_cast<std::uint16_t>((crc >> 8) ^ table_[(crc ^ bytes[i]) & 0xFF]);
        return crc;
    }

private:
    std::array<std::uint16_t, 256> table_{};
};

const std::array<std::uint8_t, 8> Request = {0x0A, 0x04, 0x00, 0x00, 0x00, 0x03, 0xB1, 0x70};

std::optional<int> ReferenceReading(const std::vector<std::uint8_t>& bytes, const ReferenceCrc& crc) {
    std::size_t start = 0;
    if (bytes.size() == Request.size() + 11 && std::equal(Request.begin(), Request.end(), bytes.begin()))
        start = Request.size();
    else if (bytes.size() != 11)
        return std::nullopt;
    const std::uint8_t* frame = bytes.data() + start;
    const std::uint16_t sum = crc(frame, 9);
    if (frame[0] != 0x0A || frame[1] != 0x04 || frame[2] != 6 || frame[9] != (sum & 0xFF) || frame[10] != (sum >> 8))
        return std::nullopt;
    return frame[5] * 256 + frame[6];
}

}  // namespace

// The first byte says whether the last two bytes are first replaced by the
// CRC of the eleven-byte frame they end, so that well-formed replies, and
// their near misses, are reached as often as noise.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const ReferenceCrc crc;
    if (size == 0)
        return 0;
    std::vector<std::uint8_t> bytes(data + 1, data + size);
    if ((data[0] & 1) != 0 && bytes.size() >= 11) {
        const std::uint16_t sum = crc(bytes.data() + bytes.size() - 11, 9);
        bytes[bytes.size() - 2] = static_cast<std::uint8_t>(sum & 0xFF);
        bytes[bytes.size() - 1] = static_cast<std::uint8_t>(sum >> 8);
    }
    const TBytes reply(bytes.data(), static_cast<int>(bytes.size()));
    Require(MeterReading(reply) == ReferenceReading(bytes, crc));
    if (bytes.size() >= 11)
        Require(ModbusCrc(reply, 9) == crc(bytes.data(), 9));
    return 0;
}
