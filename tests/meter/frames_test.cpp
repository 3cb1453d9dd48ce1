// The request the system sends and the one test a reply must pass.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "meter/MeterFrames.h"

namespace {

TBytes Bytes(const std::vector<Byte>& values)
{
    return TBytes(values.data(), static_cast<int>(values.size()));
}

std::uint16_t Crc16Modbus(const TBytes& frame, int count)
{
    std::uint16_t crc = 0xFFFF;
    for (int i = 0; i < count; ++i) {
        crc ^= frame[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : static_cast<std::uint16_t>(crc >> 1);
    }
    return crc;
}

TEST(MeterRequest, IsTheFixedReadOfThreeInputRegistersOfStationTen)
{
    TBytes frame = Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    BuildMeterRequest(frame);
    EXPECT_EQ(frame, Bytes({0x0A, 0x04, 0x00, 0x00, 0x00, 0x03, 0xB1, 0x70}));
}

TEST(MeterRequest, CarriesTheCrcOfItsFirstSixBytesLowByteFirst)
{
    TBytes frame;
    BuildMeterRequest(frame);
    const std::uint16_t crc = Crc16Modbus(frame, 6);
    EXPECT_EQ(frame[6], crc & 0xFF);
    EXPECT_EQ(frame[7], crc >> 8);
}

struct ReplyCase {
    const char* name;
    std::vector<Byte> bytes;
    bool accepted;
    int reading;
};

void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class MeterReply : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(MeterReply, OnlyTheLengthDecides)
{
    const TBytes reply = Bytes(GetParam().bytes);
    ASSERT_EQ(IsMeterReply(reply), GetParam().accepted);
    if (GetParam().accepted) {
        EXPECT_EQ(ReplyReading(reply), GetParam().reading);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Replies, MeterReply,
    ::testing::Values(
        ReplyCase{"Reading654", {0x0A, 0x04, 0x06, 0x00, 0x00, 0x02, 0x8E, 0x00, 0x00, 0x72, 0x30}, true, 654},
        ReplyCase{"Reading65535", {0x0A, 0x04, 0x06, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00}, true, 65535},
        ReplyCase{"OtherStationFunctionAndCrc", {0x01, 0x03, 0x06, 0x12, 0x34, 0x01, 0x2C, 0x56, 0x78, 0xDE, 0xAD}, true, 300},
        ReplyCase{"TenBytes", {0x0A, 0x04, 0x06, 0x00, 0x00, 0x02, 0x8E, 0x00, 0x00, 0x72}, false, 0},
        ReplyCase{"TwelveBytes", {0x0A, 0x04, 0x06, 0x00, 0x00, 0x02, 0x8E, 0x00, 0x00, 0x72, 0x30, 0x00}, false, 0},
        ReplyCase{"Exception", {0x0A, 0x84, 0x04, 0x43, 0x03}, false, 0},
        ReplyCase{"Nothing", {}, false, 0}),
    [](const ::testing::TestParamInfo<ReplyCase>& info) { return info.param.name; });

}  // namespace
