// The meter's request and reply rules with the station as a parameter: the
// monitor's stations get their own request and only their own replies.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "meter/MeterFrames.h"

namespace {

TBytes Frame(const std::vector<Byte>& bytes) { return TBytes(bytes.data(), static_cast<int>(bytes.size())); }

// A reply of the station carrying the value, with its CRC.
TBytes ReplyOf(Byte station, int value) {
    // The value goes into the second of three registers, high byte first: 654 is 0x028E, so
    // reply[5] is 0x02 and reply[6] is 0x8E. The last two zeros hold the places of the CRC.
    TBytes reply = Frame({station, 0x04, 0x06, 0x00, 0x00, static_cast<Byte>(value >> 8),
                          static_cast<Byte>(value & 0xFF), 0x00, 0x00, 0x00, 0x00});
    // The CRC covers the nine bytes before it and is stored low byte first, so it can only be
    // worked out once the value is in place.
    const std::uint16_t crc = ModbusCrc(reply, 9);
    reply[9] = static_cast<Byte>(crc & 0xFF);
    reply[10] = static_cast<Byte>(crc >> 8);
    return reply;
}

struct StationRequest {
    Byte station;
    std::vector<Byte> frame;
};

class RequestTo : public testing::TestWithParam<StationRequest> {};

TEST_P(RequestTo, IsTheReadOfThreeInputRegistersWithTheStationsOwnCrc) {
    TBytes request;
    BuildMeterRequest(request, GetParam().station);
    EXPECT_EQ(request, Frame(GetParam().frame));
}

// Only the station byte differs between the requests, yet the CRC changes with it: B0 0B for
// station 1, B1 70 for station 10.
INSTANTIATE_TEST_SUITE_P(Stations, RequestTo,
                         testing::Values(StationRequest{1, {0x01, 0x04, 0x00, 0x00, 0x00, 0x03, 0xB0, 0x0B}},
                                         StationRequest{10, {0x0A, 0x04, 0x00, 0x00, 0x00, 0x03, 0xB1, 0x70}},
                                         StationRequest{247, {0xF7, 0x04, 0x00, 0x00, 0x00, 0x03, 0xA4, 0x9D}}));

TEST(ReplyOfAStation, CarriesAReadingOnlyForTheStationAsked) {
    EXPECT_EQ(MeterReading(ReplyOf(7, 654), 7), 654);
    EXPECT_EQ(MeterReading(ReplyOf(7, 654), 8), std::nullopt);
    // With no station given, a reply of station 10 is accepted and one of station 7 is not.
    EXPECT_EQ(MeterReading(ReplyOf(10, 654)), 654);
    EXPECT_EQ(MeterReading(ReplyOf(7, 654)), std::nullopt);
}

TEST(ReplyOfAStation, BehindTheEchoOfItsOwnRequestOnlyCarriesAReading) {
    // Puts the reply of one station directly behind the request to another, or to the same one, in
    // a single buffer.
    const auto echoed = [](Byte asked, Byte echoOf) {
        TBytes request;
        BuildMeterRequest(request, echoOf);
        const TBytes reply = ReplyOf(asked, 700);
        std::vector<Byte> bytes(request.data(), request.data() + request.Length());
        bytes.insert(bytes.end(), reply.data(), reply.data() + reply.Length());
        return MeterReading(Frame(bytes), asked);
    };
    EXPECT_EQ(echoed(5, 5), 700);
    // The reply is valid for station 5; the request to 6 in front of it is enough to refuse the
    // whole buffer.
    EXPECT_EQ(echoed(5, 6), std::nullopt);
}

}  // namespace
