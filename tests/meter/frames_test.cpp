// The request the system sends and the one test a reply must pass.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "meter/MeterFrames.h"

namespace {

TBytes Bytes(const std::vector<Byte>& values) { return TBytes(values.data(), static_cast<int>(values.size())); }

TEST(MeterRequest, IsTheFixedReadOfThreeInputRegistersOfStationTen) {
    // Starts with eleven other bytes, so the builder has to replace both content and length, from
    // 11 down to 8.
    TBytes frame = Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    BuildMeterRequest(frame);
    EXPECT_EQ(frame, Bytes({0x0A, 0x04, 0x00, 0x00, 0x00, 0x03, 0xB1, 0x70}));
}

struct CrcCase {
    const char* name;
    std::vector<Byte> bytes;
    // May be smaller than the size of bytes; what lies behind it must not affect the CRC.
    int count;
    std::uint16_t crc;
};

// GoogleTest finds this by the argument's type and names the case in its messages instead of
// dumping its bytes.
void PrintTo(const CrcCase& c, std::ostream* os) { *os << c.name; }

class ModbusCrcTest : public ::testing::TestWithParam<CrcCase> {};

// Against values worked out by hand and the check value of CRC-16/MODBUS.
TEST_P(ModbusCrcTest, IsTheCrcOfTheFirstCountBytes) {
    EXPECT_EQ(ModbusCrc(Bytes(GetParam().bytes), GetParam().count), GetParam().crc);
}

// Request covers 6 of its 8 bytes, leaving out the CRC at the end: 0x70B1 travels low byte first,
// as B1 70. Reply's 0x3072 likewise becomes 72 30. NoBytes gives the start value 0xFFFF.
INSTANTIATE_TEST_SUITE_P(
    Frames, ModbusCrcTest,
    ::testing::Values(CrcCase{"CheckValue", {'1', '2', '3', '4', '5', '6', '7', '8', '9'}, 9, 0x4B37},
                      CrcCase{"Request", {0x0A, 0x04, 0x00, 0x00, 0x00, 0x03, 0xB1, 0x70}, 6, 0x70B1},
                      CrcCase{"Reply", {0x0A, 0x04, 0x06, 0x00, 0x00, 0x02, 0x8E, 0x00, 0x00}, 9, 0x3072},
                      CrcCase{"OnlyTheFirstCountBytes", {0x0A, 0x84, 0x04, 0xFF, 0xFF}, 3, 0x0133},
                      CrcCase{"NoBytes", {0x0A}, 0, 0xFFFF}),
    [](const ::testing::TestParamInfo<CrcCase>& info) { return info.param.name; });

// Takes first by value, so the shared Echo and Reply654 are not changed by the appending.
std::vector<Byte> Joined(std::vector<Byte> first, const std::vector<Byte>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

const std::vector<Byte> Echo = {0x0A, 0x04, 0x00, 0x00, 0x00, 0x03, 0xB1, 0x70};
// Each frame below carries its CRC as worked out by hand.
const std::vector<Byte> Reply654 = {0x0A, 0x04, 0x06, 0x00, 0x00, 0x02, 0x8E, 0x00, 0x00, 0x72, 0x30};

struct ReplyCase {
    const char* name;
    std::vector<Byte> bytes;
    // nullopt means that the frame carries no reading, which is distinct from a reading of 0.
    std::optional<int> reading;
};

void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class MeterReply : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(MeterReply, OnlyAWellFormedReplyOfStationTenCarriesAReading) {
    EXPECT_EQ(MeterReading(Bytes(GetParam().bytes)), GetParam().reading);
}

// The reading is the middle register, high byte first: 02 8E is 2 * 256 + 142 = 654. Reading65535
// fills the outer registers with other values to show that they are ignored. The frames with
// another station, function or byte count have CRC bytes of their own, so that the changed field
// is what turns them down. OtherBytesThenReply is as long as EchoThenReply but differs in one
// byte, so length alone must not pass for an echo.
INSTANTIATE_TEST_SUITE_P(
    Replies, MeterReply,
    ::testing::Values(
        ReplyCase{"Reading654", Reply654, 654},
        ReplyCase{"Reading65535", {0x0A, 0x04, 0x06, 0x12, 0x34, 0xFF, 0xFF, 0x56, 0x78, 0x9E, 0xB3}, 65535},
        ReplyCase{"WrongCrc", {0x0A, 0x04, 0x06, 0x00, 0x00, 0x02, 0x8E, 0x00, 0x00, 0x72, 0x31}, std::nullopt},
        ReplyCase{"OneBitFlipped", {0x0A, 0x04, 0x06, 0x00, 0x00, 0x02, 0x8F, 0x00, 0x00, 0x72, 0x30}, std::nullopt},
        ReplyCase{"OtherStation", {0x01, 0x04, 0x06, 0x00, 0x00, 0x02, 0x8E, 0x00, 0x00, 0x01, 0x00}, std::nullopt},
        ReplyCase{"OtherFunction", {0x0A, 0x03, 0x06, 0x00, 0x00, 0x02, 0x8E, 0x00, 0x00, 0x33, 0xD6}, std::nullopt},
        ReplyCase{"OtherByteCount", {0x0A, 0x04, 0x05, 0x00, 0x00, 0x02, 0x8E, 0x00, 0x00, 0x41, 0x30}, std::nullopt},
        ReplyCase{"EchoThenReply", Joined(Echo, Reply654), 654},
        ReplyCase{"EchoThenWrongCrc", Joined(Echo, {0x0A, 0x04, 0x06, 0x00, 0x00, 0x02, 0x8E, 0x00, 0x00, 0x72, 0x31}),
                  std::nullopt},
        ReplyCase{"OtherBytesThenReply", Joined({0x0A, 0x04, 0x00, 0x00, 0x00, 0x03, 0xB1, 0x71}, Reply654),
                  std::nullopt},
        ReplyCase{"ReplyThenEcho", Joined(Reply654, Echo), std::nullopt}, ReplyCase{"EchoAlone", Echo, std::nullopt},
        ReplyCase{"TenBytes", {0x0A, 0x04, 0x06, 0x00, 0x00, 0x02, 0x8E, 0x00, 0x00, 0x72}, std::nullopt},
        ReplyCase{
            "TwelveBytes", {0x0A, 0x04, 0x06, 0x00, 0x00, 0x02, 0x8E, 0x00, 0x00, 0x72, 0x30, 0x00}, std::nullopt},
        ReplyCase{"Exception", {0x0A, 0x84, 0x04, 0x33, 0x01}, std::nullopt}, ReplyCase{"Nothing", {}, std::nullopt}),
    [](const ::testing::TestParamInfo<ReplyCase>& info) { return info.param.name; });

}  // namespace
