// The simulated meter's stations on one line and behind its gateway, driven
// by raw frames: each station answers with its own values and plays its own
// fault, on the pseudo-terminal, on the transparent gateway and over Modbus
// TCP, and the gateway plays its own faults.
#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "ScratchFolder.h"
#include "SimulatedMeter.h"
#include "meter_wire.h"

namespace fs = std::filesystem;

namespace {

constexpr int EventBoundMs = 5000;

enum class Path { Line, Gateway, ModbusTcp };

std::string PathName(Path path) {
    return path == Path::Line ? "Line" : path == Path::Gateway ? "Gateway" : "ModbusTcp";
}

void PrintTo(Path path, std::ostream* os) { *os << PathName(path); }

// Read Input Registers 0 to 2 of a station, as each path carries it; the
// RTU frames carry their CRC, worked out apart from the code under test.
struct StationFrames {
    int station;
    const char* rtuRequest;
};

constexpr StationFrames Frames[] = {
    {3, "03 04 00 00 00 03 B1 E9"}, {4, "04 04 00 00 00 03 B0 5E"},  {5, "05 04 00 00 00 03 B1 8F"},
    {6, "06 04 00 00 00 03 B1 BC"}, {10, "0A 04 00 00 00 03 B1 70"}, {11, "0B 04 00 00 00 03 B0 A1"},
};

Bytes Request(Path path, int station) {
    if (path == Path::ModbusTcp) {
        Bytes frame = FromHex("00 07 00 00 00 06 00 04 00 00 00 03");
        frame[6] = static_cast<std::uint8_t>(station);
        return frame;
    }
    for (const StationFrames& frames : Frames)
        if (frames.station == station)
            return FromHex(frames.rtuRequest);
    return {};
}

// Register 1 of a whole reply: the third and second last bytes of its data.
int ReadingOf(const Bytes& reply) {
    const std::size_t end = reply.size() == 15 ? reply.size() : reply.size() - 2;
    return reply[end - 4] * 256 + reply[end - 3];
}

class MeterLineTest : public ::testing::Test {
protected:
    SimulatedMeter& Start(const std::vector<std::string>& arguments) {
        std::vector<std::string> all = {"--port", "COM9", "--gateway", "0", "--modbus-tcp", "0"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        meter_ = std::make_unique<SimulatedMeter>(root_ / "config", root_ / "meter.log", all);
        EXPECT_TRUE(meter_->Ready());
        return *meter_;
    }

    WireClient Client(Path path) const {
        switch (path) {
        case Path::Gateway: return WireClient::Tcp(meter_->GatewayPort());
        case Path::ModbusTcp: return WireClient::Tcp(meter_->ModbusTcpPort());
        case Path::Line: break;
        }
        return WireClient::Terminal(meter_->DevicePath());
    }

    // What the client gets back for its request: the reply, or nothing once
    // the meter has logged that it stays silent.
    Bytes Exchange(const WireClient& client, Path path, int station, std::size_t replyLength) {
        const std::size_t before = meter_->Events().size();
        client.Send(Request(path, station));
        if (replyLength > 0)
            return client.Receive(replyLength);
        const bool silent =
            meter_
                ->WaitForEvents(
                    before, 1, [](const MeterEvent& e) { return e.kind == "no reply" || e.kind == "ignored"; },
                    EventBoundMs)
                .has_value();
        EXPECT_TRUE(silent) << "the meter did not log its silence";
        return client.Readable() ? client.Receive(1) : Bytes{};
    }

    ScratchFolder scratch_{"krx45d-meter-line"};
    const fs::path root_ = scratch_.Path();
    std::unique_ptr<SimulatedMeter> meter_;
};

struct StationCase {
    const char* name;
    int station;
    const char* rtuReply;   // empty: none
    const char* mbapReply;  // empty: none
};

// Four stations of one line, each with its own value and fault, and a
// station that is not on it.
const std::vector<std::string> FourStations = StationArguments({
    {3, {"--values", "654"}},
    {4, {"--values", "111", "--badcrc"}},
    {5, {"--values", "222", "--silent"}},
    {10, {"--values", "333", "--other-station", "11"}},
});

const StationCase StationCases[] = {
    {"LiveStation", 3, "03 04 06 00 00 02 8E 00 00 18 60", "00 07 00 00 00 09 03 04 06 00 00 02 8E 00 00"},
    // The right CRC ends in DE; Modbus TCP carries no CRC to spoil.
    {"BadCrc", 4, "04 04 06 00 00 00 6F 00 00 6F 21", "00 07 00 00 00 09 04 04 06 00 00 00 6F 00 00"},
    {"SilentStation", 5, "", ""},
    {"NoSuchStation", 6, "", ""},
    {"AnswersAsAnother", 10, "0B 04 06 00 00 01 4D 00 00 8F D8", "00 07 00 00 00 09 0B 04 06 00 00 01 4D 00 00"},
};

class MeterPathTest : public MeterLineTest, public ::testing::WithParamInterface<Path> {};

TEST_P(MeterPathTest, EachStationAnswersWithItsOwnValueAndFault) {
    Start(FourStations);
    const WireClient client = Client(GetParam());
    ASSERT_TRUE(client.Connected());
    for (const StationCase& c : StationCases) {
        SCOPED_TRACE(c.name);
        const std::string expected = GetParam() == Path::ModbusTcp ? c.mbapReply : c.rtuReply;
        EXPECT_EQ(Exchange(client, GetParam(), c.station, FromHex(expected).size()), FromHex(expected));
    }
}

// A command for one station changes that station alone, and the next
// request sees it.
TEST_P(MeterPathTest, CommandsForAStationChangeItAlone) {
    Start(StationArguments({{3, {"--values", "654"}}, {4, {"--values", "111"}}}));
    const WireClient client = Client(GetParam());
    ASSERT_TRUE(client.Connected());
    const std::size_t length = GetParam() == Path::ModbusTcp ? 15 : 11;
    ASSERT_TRUE(meter_->SetValue(4, 777).has_value());
    ASSERT_TRUE(meter_->SetMode(3, "silent").has_value());

    EXPECT_EQ(Exchange(client, GetParam(), 3, 0), Bytes{});
    const Bytes reply = Exchange(client, GetParam(), 4, length);
    ASSERT_EQ(reply.size(), length);
    EXPECT_EQ(ReadingOf(reply), 777);
    EXPECT_TRUE(meter_->WaitForStationReadings(0, 4, 777, 1, EventBoundMs).has_value());
    EXPECT_FALSE(meter_->WaitForStationReadings(0, 3, 777, 1, 0).has_value());

    ASSERT_TRUE(meter_->SetMode(3, "normal").has_value());
    EXPECT_EQ(Exchange(client, GetParam(), 3, length).size(), length);
}

INSTANTIATE_TEST_SUITE_P(Paths, MeterPathTest, ::testing::Values(Path::Line, Path::Gateway, Path::ModbusTcp),
                         [](const ::testing::TestParamInfo<Path>& info) { return PathName(info.param); });

// Today's command line: one station, 10, whose commands need no station.
TEST_F(MeterLineTest, WithoutStationsItIsStationTenAlone) {
    Start({"--values", "654"});
    const WireClient client = Client(Path::Line);
    EXPECT_EQ(Exchange(client, Path::Line, 10, 11), FromHex("0A 04 06 00 00 02 8E 00 00 72 30"));
    EXPECT_EQ(Exchange(client, Path::Line, 11, 0), Bytes{});
    ASSERT_TRUE(meter_->SetMode("silent").has_value());
    EXPECT_EQ(Exchange(client, Path::Line, 10, 0), Bytes{});
}

// A TCP stream may cut a request anywhere; the gateway answers it once it is whole.
TEST_F(MeterLineTest, GatewayAnswersARequestThatCameInPieces) {
    Start(StationArguments({{3, {"--values", "654"}}}));
    for (const Path path : {Path::Gateway, Path::ModbusTcp}) {
        const WireClient client = Client(path);
        const Bytes request = Request(path, 3);
        client.Send(Bytes(request.begin(), request.begin() + 3));
        ASSERT_TRUE(meter_->WaitFor("accept", path == Path::Gateway ? 1 : 2));
        EXPECT_FALSE(client.Readable());
        client.Send(Bytes(request.begin() + 3, request.end()));
        EXPECT_EQ(client.Receive(path == Path::Gateway ? 11 : 15).size(), path == Path::Gateway ? 11u : 15u);
    }
}

struct GatewayCase {
    const char* name;
    const char* mode;
    // What a client that connects and sends a request meets.
    bool connects;
    const char* logged;  // the meter's event for the request
    int readError;       // ReadError() after it
};

void PrintTo(const GatewayCase& c, std::ostream* os) { *os << c.name; }

class GatewayFaultTest : public MeterLineTest, public ::testing::WithParamInterface<GatewayCase> {};

// Each fault on both listeners, set by command on a running meter and then
// taken back, after which the same port answers again.
TEST_P(GatewayFaultTest, PlaysItsFaultAndComesBack) {
    Start(StationArguments({{3, {"--values", "654"}}}));
    ASSERT_TRUE(meter_->SetGatewayMode(GetParam().mode).has_value());
    for (const Path path : {Path::Gateway, Path::ModbusTcp}) {
        SCOPED_TRACE(PathName(path));
        const WireClient client = Client(path);
        ASSERT_EQ(client.Connected(), GetParam().connects);
        if (!client.Connected())
            continue;
        const std::size_t before = meter_->Count(GetParam().logged);
        client.Send(Request(path, 3));
        ASSERT_TRUE(meter_->WaitFor(GetParam().logged, before + 1));
        EXPECT_EQ(client.ReadError(), GetParam().readError);
    }
    ASSERT_TRUE(meter_->SetGatewayMode("normal").has_value());
    for (const Path path : {Path::Gateway, Path::ModbusTcp}) {
        const WireClient client = Client(path);
        ASSERT_TRUE(client.Connected());
        EXPECT_EQ(Exchange(client, path, 3, path == Path::Gateway ? 11 : 15).size(), path == Path::Gateway ? 11u : 15u);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, GatewayFaultTest,
                         ::testing::Values(GatewayCase{"ResetsTheConnection", "reset", true, "reset", ECONNRESET},
                                           GatewayCase{"AcceptsAndNeverAnswers", "mute", true, "swallow", -1},
                                           GatewayCase{"IsDown", "down", false, "", 0}),
                         [](const ::testing::TestParamInfo<GatewayCase>& info) {
                             return std::string(info.param.name);
                         });

// A meter that only listens on TCP makes no ports entry, and its first
// gateway mode can come from the command line.
TEST_F(MeterLineTest, GatewayAloneMakesNoPortAndStartsInTheModeGiven) {
    meter_ = std::make_unique<SimulatedMeter>(root_ / "config", root_ / "meter.log",
                                              std::vector<std::string>{"--gateway", "0", "--gateway-mode", "mute"});
    ASSERT_TRUE(meter_->Ready());
    EXPECT_FALSE(fs::exists(fs::symlink_status(root_ / "config" / "krx45d" / "ports" / "COM9")));
    EXPECT_EQ(meter_->ModbusTcpPort(), 0);
    const WireClient client = WireClient::Tcp(meter_->GatewayPort());
    ASSERT_TRUE(client.Connected());
    client.Send(Request(Path::Gateway, 10));
    ASSERT_TRUE(meter_->WaitFor("swallow", 1));
    EXPECT_EQ(client.ReadError(), -1);
}

}  // namespace

namespace {

// A request cut short is dropped once its rest fails to come, and two
// requests in one write are both answered: the line frames requests by
// their length, not by the writes that carry them.
TEST_F(MeterLineTest, LineFramesRequestsByTheirLength) {
    Start(StationArguments({{3, {"--values", "654"}}, {4, {"--values", "111"}}}));
    const WireClient client = Client(Path::Line);
    client.Send(FromHex("03 04 00"));
    ASSERT_TRUE(meter_->WaitFor("error incomplete request 03 04 00", 1));
    Bytes both = Request(Path::Line, 3);
    const Bytes second = Request(Path::Line, 4);
    both.insert(both.end(), second.begin(), second.end());
    client.Send(both);
    EXPECT_EQ(client.Receive(22), FromHex("03 04 06 00 00 02 8E 00 00 18 60 04 04 06 00 00 00 6F 00 00 6F DE"));
}

struct RefusedCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* message;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class MeterRefusesTest : public ::testing::TestWithParam<RefusedCase> {
protected:
    ScratchFolder scratch_{"krx45d-meter-options"};
};

// A command line the meter cannot follow ends it with status 2 and a word
// on what it did not understand, before it makes any port.
TEST_P(MeterRefusesTest, EndsWithStatusTwoAndSaysWhy) {
    std::vector<std::string> command = {KRX45D_METER, "--port", "COM9"};
    command.insert(command.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    ChildProcess meter(command, scratch_.Path() / "config", scratch_.Path() / "output");
    EXPECT_EQ(meter.WaitForExit(), 2);
    EXPECT_NE(meter.Output().find(GetParam().message), std::string::npos) << meter.Output();
    EXPECT_FALSE(fs::exists(scratch_.Path() / "config" / "krx45d" / "ports" / "COM9"));
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, MeterRefusesTest,
    ::testing::Values(
        RefusedCase{"StationZero", {"--station", "0"}, "--station 0: not understood"},
        RefusedCase{"StationAbove247", {"--station", "248"}, "--station 248: not understood"},
        RefusedCase{"StationTwice", {"--station", "3", "--station", "3"}, "a station is given twice"},
        RefusedCase{
            "DefaultStationTwice", {"--values", "1", "--station", "10", "--station", "10"}, "a station is given twice"},
        RefusedCase{"PortOutOfRange", {"--gateway", "65536"}, "--gateway 65536: not understood"},
        RefusedCase{"UnknownGatewayMode", {"--gateway-mode", "sideways"}, "--gateway-mode sideways: not understood"},
        RefusedCase{"ModeWithoutAmount", {"--station", "3", "--late"}, "--late: unknown option"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

// A meter that only listens ends on a stop signal with a client connected,
// and once the process it serves has ended.
TEST(MeterGatewayLifeTest, EndsOnAStopSignalAndWithTheProcessItServes) {
    ScratchFolder scratch("krx45d-meter-life");
    const fs::path log = scratch.Path() / "meter.log";
    {
        ChildProcess meter({KRX45D_METER, "--gateway", "0", "--log", log.string()}, scratch.Path(),
                           scratch.Path() / "output");
        const std::optional<std::string> listening = WaitForLine(log, "listen gateway ");
        ASSERT_TRUE(listening.has_value()) << meter.Output();
        const WireClient client = WireClient::Tcp(std::stoi(listening->substr(15)));
        ASSERT_TRUE(client.Connected());
        meter.Terminate();
        EXPECT_EQ(meter.WaitForExit(std::chrono::seconds(3)), 0) << meter.Output();
    }
    ChildStart served;
    served.command = {"sleep", "60"};
    const pid_t servedPid = StartChild(served);
    fs::remove(log);
    ChildProcess meter(
        {KRX45D_METER, "--modbus-tcp", "0", "--log", log.string(), "--while-pid", std::to_string(servedPid)},
        scratch.Path(), scratch.Path() / "output");
    ASSERT_TRUE(WaitForLine(log, "ready").has_value()) << meter.Output();
    StopChild(servedPid, SIGKILL);
    EXPECT_EQ(meter.WaitForExit(std::chrono::seconds(3)), 0) << meter.Output();
}

}  // namespace
