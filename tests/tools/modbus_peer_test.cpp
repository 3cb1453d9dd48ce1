// The meter's request and reply rules against pymodbus, a Modbus peer this
// project did not write: its RTU server on a pseudo-terminal with several
// unit ids, and its Modbus TCP server.
#include <gtest/gtest.h>

#include "ModbusPeer.h"
#include "ScratchFolder.h"
#include "meter/MeterFrames.h"
#include "meter_wire.h"

namespace {

class ModbusPeerTest : public ::testing::Test {
protected:
    ScratchFolder scratch_{"krx45d-modbus-peer"};
    ModbusPeer peer_{scratch_.Path(), {{10, 654}, {11, 321}, {12, 999}}, ModbusPeer::Serves::RtuAndTcp};
};

std::optional<int> ReadingOverLine(const WireClient& line) {
    TBytes request;
    BuildMeterRequest(request);
    line.Send(Bytes(request.data(), request.data() + request.Length()));
    const Bytes reply = line.Receive(MeterReplyLength);
    return MeterReading(TBytes(reply.data(), static_cast<int>(reply.size())));
}

TEST_F(ModbusPeerTest, MeterCodeReadsTheReadingOfItsStationAndSeesItChange) {
    ASSERT_TRUE(peer_.Ready()) << peer_.Output();
    const WireClient line = WireClient::Terminal(peer_.RtuDevice());
    EXPECT_EQ(ReadingOverLine(line), 654);
    ASSERT_TRUE(peer_.SetValue(10, 777));
    EXPECT_EQ(ReadingOverLine(line), 777);
}

// The other unit ids of the same line, and the same units over Modbus TCP,
// the unit id naming the station.
TEST_F(ModbusPeerTest, ServesEveryUnitOnItsLineAndOverModbusTcp) {
    ASSERT_TRUE(peer_.Ready()) << peer_.Output();
    const WireClient line = WireClient::Terminal(peer_.RtuDevice());
    line.Send(FromHex("0B 04 00 00 00 03 B0 A1"));
    EXPECT_EQ(line.Receive(11), FromHex("0B 04 06 00 00 01 41 00 00 4F DB"));

    const WireClient tcp = WireClient::Tcp(peer_.TcpPort());
    ASSERT_TRUE(tcp.Connected());
    tcp.Send(FromHex("00 07 00 00 00 06 0C 04 00 00 00 03"));
    EXPECT_EQ(tcp.Receive(15), FromHex("00 07 00 00 00 09 0C 04 06 00 00 03 E7 00 00"));
}

}  // namespace
