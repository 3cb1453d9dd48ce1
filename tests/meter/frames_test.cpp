// The request the system sends and the one test a reply must pass.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "meter/MeterFrames.h"

namespace {

TBytes Bytes(const std::vector<Byte>& values) { return TBytes(values.data(), static_cast<int>(values.size())); }

TEST(MeterRequest, IsTheFixedReadOfThreeInputRegistersOfStationTen) {
    TBytes frame = Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    BuildMeterRequest(frame);
    EXPECT_EQ(frame, Bytes({0x0A, 0x04, 0x00, 0x00, 0x00, 0x03, 0xB1, 0x70}));
}

TEST(MeterRequest, CarriesTheCrcOfItsFirstSixBytesLowByteFirst) {
    TBytes frame;
    BuildMeterRequest(frame);
    const std::uint16_t crc = ModbusCrc(frame, 6);
    EXPECT_EQ(frame[6], crc & 0xFF);
    EXPECT_EQ(frame[7], crc >> 8);
}

// The reply bytes with their CRC-16/MODBUS appended, low byte first.
std::vector<Byte> WithCrc(std::vector<Byte> bytes) {
    const std::uint16_t crc = ModbusCrc(Bytes(bytes), static_cast<int>(bytes.size()));
    bytes.push_back(static_cast<Byte>(crc & 0xFF));
    bytes.push_back(static_cast<Byte>(crc >> 8));
    return bytes;
}

std::vector<Byte> Joined(std::vector<Byte> first, const std::vector<Byte>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

const std::vector<Byte> Echo = {0x0A, 0x04, 0x00, 0x00, 0x00, 0x03, 0xB1, 0x70};
const std::vector<Byte> Reply654 = {0x0A, 0x04, 0x06, 0x00, 0x00, 0x02, 0x8E, 0x00, 0x00, 0x72, 0x30};

struct ReplyCase {
    const char* name;
    std::vector<Byte> bytes;
    std::optional<int> reading;
};

void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class MeterReply : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(MeterReply, OnlyAWellFormedReplyOfStationTenCarriesAReading) {
    EXPECT_EQ(MeterReading(Bytes(GetParam().bytes)), GetParam().reading);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, MeterReply,
    ::testing::Values(
        ReplyCase{"Reading654", Reply654, 654},
        ReplyCase{"Reading65535", WithCrc({0x0A, 0x04, 0x06, 0x12, 0x34, 0xFF, 0xFF, 0x56, 0x78}), 65535},
        ReplyCase{"WrongCrc", {0x0A, 0x04, 0x06, 0x00, 0x00, 0x02, 0x8E, 0x00, 0x00, 0x72, 0x31}, std::nullopt},
        ReplyCase{"OneBitFlipped", {0x0A, 0x04, 0x06, 0x00, 0x00, 0x02, 0x8F, 0x00, 0x00, 0x72, 0x30}, std::nullopt},
        ReplyCase{"OtherStation", WithCrc({0x01, 0x04, 0x06, 0x00, 0x00, 0x02, 0x8E, 0x00, 0x00}), std::nullopt},
        ReplyCase{"OtherFunction", WithCrc({0x0A, 0x03, 0x06, 0x00, 0x00, 0x02, 0x8E, 0x00, 0x00}), std::nullopt},
        ReplyCase{"OtherByteCount", WithCrc({0x0A, 0x04, 0x05, 0x00, 0x00, 0x02, 0x8E, 0x00, 0x00}), std::nullopt},
        ReplyCase{"EchoThenReply", Joined(Echo, Reply654), 654},
        ReplyCase{"EchoThenWrongCrc", Joined(Echo, {0x0A, 0x04, 0x06, 0x00, 0x00, 0x02, 0x8E, 0x00, 0x00, 0x72, 0x31}),
                  std::nullopt},
        ReplyCase{"OtherBytesThenReply", Joined({0x0A, 0x04, 0x00, 0x00, 0x00, 0x03, 0xB1, 0x71}, Reply654),
                  std::nullopt},
        ReplyCase{"ReplyThenEcho", Joined(Reply654, Echo), std::nullopt}, ReplyCase{"EchoAlone", Echo, std::nullopt},
        ReplyCase{"TenBytes", {0x0A, 0x04, 0x06, 0x00, 0x00, 0x02, 0x8E, 0x00, 0x00, 0x72}, std::nullopt},
        ReplyCase{
            "TwelveBytes", {0x0A, 0x04, 0x06, 0x00, 0x00, 0x02, 0x8E, 0x00, 0x00, 0x72, 0x30, 0x00}, std::nullopt},
        ReplyCase{"Exception", WithCrc({0x0A, 0x84, 0x04}), std::nullopt}, ReplyCase{"Nothing", {}, std::nullopt}),
    [](const ::testing::TestParamInfo<ReplyCase>& info) { return info.param.name; });

// Known frames pin the CRC that the other cases are built with.
TEST(MeterReply, TheCrcOfKnownFramesIsRight) {
    EXPECT_EQ(WithCrc({Reply654.begin(), Reply654.end() - 2}), Reply654);
    EXPECT_EQ(ModbusCrc(Bytes(Echo), 6), 0x70B1);
}

}  // namespace
