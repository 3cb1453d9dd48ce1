// krx45d-monitor as a whole against simulated meters on shared lines and
// gateways, and against pymodbus: every reading logged under its meter's
// name with the value the meter sent, and the faults of one line or station
// costing the others nothing.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "ConfigHome.h"
#include "ModbusPeer.h"
#include "MonitorProgram.h"
#include "Polling.h"
#include "PseudoTerminal.h"
#include "ScratchFolder.h"
#include "SimulatedMeter.h"
#include "TextFile.h"

namespace {

// Runs the real monitor against simulated meters, and once against pymodbus servers, over serial
// ports and TCP gateways. Each test starts its meters, builds a configuration from the small text
// helpers below, and compares the monitor's log and standard error with the values the meters were
// told to send. Faults are switched on by options or by commands to a running meter, whose own
// events show that the monitor really reached the faulty station. Waits on a condition end after a
// bound, 15 seconds where this constant is used.
constexpr int StateBoundMs = 15000;

// The text ends inside the section, so a field added right after it, such as reply_wait, still
// belongs to this line.
std::string Line(const std::string& name, const std::string& device) {
    return "[line " + name + "]\ndevice = " + device + "\nrate = 19200\n";
}

// A log field can be added after the result in the same way. The line named must be one defined in
// the same configuration.
std::string Meter(const std::string& name, const std::string& line, int station, int cycleMs = 50) {
    return "[meter " + name + "]\nline = " + line + "\nstation = " + std::to_string(station) +
           "\ncycle = " + std::to_string(cycleMs) + "\n";
}

bool AllAre(const std::vector<int>& readings, int value) {
    // std::all_of is true for an empty range, so without the first test a meter that logged
    // nothing would pass.
    return !readings.empty() && std::all_of(readings.begin(), readings.end(), [&](int r) { return r == value; });
}

// The port the meter's gateway listens on ("gateway" or "modbus-tcp").
std::string GatewayPort(const SimulatedMeter& meter, const std::string& kind) {
    // The meters are started with port 0, so the real one is taken from their listen event:
    // "gateway 40123" gives "40123" for the kind "gateway". The space in the prefix keeps a longer
    // word from matching.
    for (const MeterEvent& event : meter.Events())
        if (event.kind == "listen" && event.text.rfind(kind + " ", 0) == 0)
            return event.text.substr(kind.size() + 1);
    // Returned when no listen event is found, so callers check Ready first.
    return "0";
}

// The replies the meter sent as the station.
std::size_t RepliesOf(const SimulatedMeter& meter, int station) {
    const auto& events = meter.Events();
    return static_cast<std::size_t>(std::count_if(events.begin(), events.end(), [&](const MeterEvent& e) {
        // The first byte of a reply frame is the station number. The CRC is not looked at, so a
        // reply sent damaged on purpose counts too. Empty events are ruled out before the byte is
        // read.
        return e.kind == "reply" && !e.bytes.empty() && e.bytes[0] == station;
    }));
}

class MonitorTest : public testing::Test {
protected:
    MonitorTest() : folder_("monitor"), home_(folder_.Path() / "config") {}

    std::filesystem::path MeterLog(const std::string& name) const { return folder_.Path() / (name + ".log"); }
    // The simulated meters on COM ports are given the same folder, so that a COM name in the
    // configuration leads to their port. Tests that use only gateways or device paths leave this
    // out.
    std::map<std::string, std::string> Environment() const { return {{"XDG_CONFIG_HOME", home_.Folder().string()}}; }

    // Must stay above home_, whose path is built from it: members are initialised in the order
    // they are declared.
    ScratchFolder folder_;
    ConfigHome home_;
};

TEST_F(MonitorTest, PollsTheStationsOfASharedLineWhileOneIsSilentAndOneSendsABadCrc) {
    // Each --station opens the options of one more station, so --silent belongs to station 3 and
    // --badcrc to station 4 only.
    SimulatedMeter meter(home_.Folder(), MeterLog("bus"),
                         {"--port", "COM5", "--station", "1", "--values", "650", "--station", "2", "--values", "701",
                          "--station", "3", "--silent", "--station", "4", "--values", "900", "--badcrc"});
    ASSERT_TRUE(meter.Ready());
    MonitorProgram monitor(folder_.Path(),
                           Line("bus", "COM5") + Meter("one", "bus", 1) + Meter("two", "bus", 2) +
                               Meter("quiet", "bus", 3) + Meter("broken", "bus", 4),
                           Environment());
    // Five readings of both good stations come first, so the empty logs checked below are not
    // those of a monitor that has hardly started.
    ASSERT_TRUE(monitor.WaitForReadings("one", 5));
    ASSERT_TRUE(monitor.WaitForReadings("two", 5));
    // The silent and the broken station were asked in between, and gave nothing.
    EXPECT_TRUE(meter.WaitFor("no reply station 3", 2));
    EXPECT_TRUE(WaitUntil([&] { return RepliesOf(meter, 4) >= 2; }, StateBoundMs));
    EXPECT_TRUE(AllAre(monitor.ReadingsOf("one"), 650));
    EXPECT_TRUE(AllAre(monitor.ReadingsOf("two"), 701));
    EXPECT_TRUE(monitor.ReadingsOf("quiet").empty());
    EXPECT_TRUE(monitor.ReadingsOf("broken").empty());
    // The level must be the register divided by ten. Any line that is not 650 is held to 70.1, so
    // a stray 900 from station 4 would fail here as well.
    for (const LogLine& line : monitor.Log())
        EXPECT_EQ(line.level, line.reading == 650 ? "65.0" : "70.1") << line.meter;
}

TEST_F(MonitorTest, AnUnpluggedLineIsReportedOnceAndPolledAgainWhenItReturns) {
    SimulatedMeter meter(home_.Folder(), MeterLog("bus"), {"--port", "COM5", "--station", "7", "--values", "655"});
    ASSERT_TRUE(meter.Ready());
    MonitorProgram monitor(folder_.Path(), Line("bus", "COM5") + Meter("hall", "bus", 7), Environment());
    ASSERT_TRUE(monitor.WaitForReadings("hall", 3));
    ASSERT_TRUE(meter.Replug());
    ASSERT_TRUE(monitor.WaitForError("line bus (COM5): back"));
    // Counted after the line is back, so the three readings awaited next cannot be ones logged
    // before the unplugging.
    const std::size_t before = monitor.ReadingsOf("hall").size();
    EXPECT_TRUE(monitor.WaitForReadings("hall", 3, before));
    // One outage gives one such line, however many polls failed in between.
    const std::vector<std::string> lost = LinesWith(monitor.Errors(), "its meters are stale");
    EXPECT_EQ(lost.size(), 1u) << monitor.Errors();
    EXPECT_TRUE(AllAre(monitor.ReadingsOf("hall"), 655));
}

TEST_F(MonitorTest, ALineUnpluggedWhileAReplyIsAwaitedIsReportedAndPolledAgainWhenItReturns) {
    // A silent station and a long reply wait hold the monitor in its wait
    // for the reply when the line goes: the hang-up must end the wait.
    SimulatedMeter meter(home_.Folder(), MeterLog("bus"), {"--port", "COM5", "--station", "7", "--silent"});
    ASSERT_TRUE(meter.Ready());
    // reply_wait stands between the line and the meter so that it falls into [line bus]. A cycle
    // of 0 asks again without a pause.
    MonitorProgram monitor(folder_.Path(), Line("bus", "COM5") + "reply_wait = 5000\n" + Meter("hall", "bus", 7, 0),
                           Environment());
    // The meter logs this when it has taken a request and keeps quiet, which is the moment the
    // monitor has begun to wait.
    ASSERT_TRUE(meter.WaitFor("no reply station 7", 1));
    // The station is set to answer before the port goes, so that readings can follow once the line
    // returns.
    ASSERT_TRUE(meter.Command("mode normal\nreplug", "replug"));
    ASSERT_TRUE(monitor.WaitForError("its meters are stale until it is back")) << monitor.Errors();
    EXPECT_TRUE(monitor.WaitForError("line bus (COM5): back"));
    EXPECT_TRUE(monitor.WaitForReadings("hall", 3));
}

// A gateway that goes away, by resetting each connection it takes or by
// taking none, is one streak of trouble however often it is tried again.
struct GatewayFault {
    // Becomes part of the test's name, so only letters, digits and underscores will do.
    const char* name;
    // The word sent after "gateway" in the command to the running meter.
    const char* mode;
    // What the meter logs each time the monitor tries again; nothing when
    // the connection is refused before the meter sees it.
    const char* retry;
};

class GatewayGone : public MonitorTest, public testing::WithParamInterface<GatewayFault> {};

TEST_P(GatewayGone, CostsTheOtherLineNothingIsReportedOnceAndIsPolledAgainWhenBack) {
    SimulatedMeter serial(home_.Folder(), MeterLog("bus"), {"--port", "COM5", "--station", "1", "--values", "610"});
    SimulatedMeter gateway(home_.Folder(), MeterLog("gw"), {"--gateway", "0", "--station", "2", "--values", "620"});
    ASSERT_TRUE(serial.Ready() && gateway.Ready());
    // Kept in a variable because the monitor's messages about the line repeat the device exactly
    // as configured.
    const std::string device = "tcp://127.0.0.1:" + GatewayPort(gateway, "gateway");
    MonitorProgram monitor(
        folder_.Path(), Line("bus", "COM5") + Meter("wired", "bus", 1) + Line("gw", device) + Meter("remote", "gw", 2),
        Environment());
    // The gateway must have worked first, so that the fault is a loss and the later "back" a
    // return.
    ASSERT_TRUE(monitor.WaitForReadings("remote", 3));
    ASSERT_TRUE(gateway.Command("gateway " + std::string(GetParam().mode) + "\n", "gateway"));
    ASSERT_TRUE(monitor.WaitForError("line gw (" + device + "):"));
    // Three seconds of the other line's readings at its cycle: the monitor
    // has tried the gateway again twice meanwhile.
    const std::size_t wiredBefore = monitor.ReadingsOf("wired").size();
    // 60 readings at the default cycle of 50 ms take about 3000 ms. If a dead gateway held up the
    // serial line, they would not come in at that pace.
    EXPECT_TRUE(monitor.WaitForReadings("wired", 60, wiredBefore));
    // With "down" the meter sees no attempt and logs none, so there is nothing to wait for and the
    // check is left out.
    if (GetParam().retry != nullptr) {
        EXPECT_TRUE(gateway.WaitFor(GetParam().retry, 2));
    }
    ASSERT_TRUE(gateway.Command("gateway normal\n", "gateway"));
    ASSERT_TRUE(monitor.WaitForError("line gw (" + device + "): back"));
    // Taken after the gateway is back, so the failed attempts in between are covered: they must
    // not have added a second report.
    EXPECT_EQ(LinesWith(monitor.Errors(), "its meters are stale").size(), 1u) << monitor.Errors();
    // The readings from before the fault are still in the log and must not count as new ones.
    const std::size_t remoteBefore = monitor.ReadingsOf("remote").size();
    EXPECT_TRUE(monitor.WaitForReadings("remote", 3, remoteBefore));
    EXPECT_TRUE(AllAre(monitor.ReadingsOf("wired"), 610));
    EXPECT_TRUE(AllAre(monitor.ReadingsOf("remote"), 620));
}

INSTANTIATE_TEST_SUITE_P(Faults, GatewayGone,
                         testing::Values(GatewayFault{"ResetsEachConnection", "reset", "reset gateway"},
                                         GatewayFault{"RefusesConnections", "down", nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

// Either end signal lets go of the ports and leaves every logged reading
// whole, while a gateway holds a transaction open.
struct EndSignal {
    const char* name;
    int signal;
};

// Gives each test the folder and environment of MonitorTest together with one end signal.
class EndedBy : public MonitorTest, public testing::WithParamInterface<EndSignal> {};

TEST_P(EndedBy, AGatewayThatNeverAnswersHoldsUpNoOtherLineAndTheEndIsClean) {
    SimulatedMeter serial(home_.Folder(), MeterLog("bus"), {"--port", "COM5", "--station", "1", "--values", "610"});
    // The gateway is mute from the start: it takes the connection and the request but gives no
    // reply.
    SimulatedMeter gateway(home_.Folder(), MeterLog("gw"),
                           {"--gateway", "0", "--gateway-mode", "mute", "--station", "2", "--values", "620"});
    ASSERT_TRUE(serial.Ready() && gateway.Ready());
    MonitorProgram monitor(folder_.Path(),
                           Line("bus", "COM5") + Meter("wired", "bus", 1) +
                               Line("gw", "tcp://127.0.0.1:" + GatewayPort(gateway, "gateway")) +
                               Meter("remote", "gw", 2),
                           Environment());
    // Once the connection is accepted the silent gateway is in play, and the ten serial readings
    // awaited next show that it does not hold up the other line.
    ASSERT_TRUE(gateway.WaitFor("accept gateway", 1));
    ASSERT_TRUE(monitor.WaitForReadings("wired", 10));
    EXPECT_TRUE(monitor.ReadingsOf("remote").empty());
    monitor.Signal(GetParam().signal);
    // The exit code is 0 only if the monitor handled the signal; death by the signal would give
    // nullopt.
    EXPECT_EQ(monitor.WaitForExit(), 0);
    // Asked after the exit, so a port still in use would be held by some process the monitor left
    // behind.
    EXPECT_FALSE(HeldByAnother(serial.DevicePath()));
    const std::string text = FileText(monitor.LogPath());
    // back() needs a text that is not empty, which the ten readings awaited above provide. A log
    // cut off in the middle of a line would not end in a newline.
    EXPECT_EQ(text.back(), '\n');
    EXPECT_TRUE(AllAre(monitor.ReadingsOf("wired"), 610));
}

INSTANTIATE_TEST_SUITE_P(Signals, EndedBy, testing::Values(EndSignal{"Term", SIGTERM}, EndSignal{"Interrupt", SIGINT}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MonitorTest, AModbusTcpGatewayNamesTheStationByUnitIdAndASilentUnitCostsItsWaitOnly) {
    // Three stations behind one connection: one answers, one is silent, and one answers with the
    // echo option on and must be read all the same.
    SimulatedMeter gateway(home_.Folder(), MeterLog("gw"),
                           {"--modbus-tcp", "0", "--station", "1", "--values", "640", "--station", "2", "--silent",
                            "--station", "3", "--values", "660", "--echo"});
    ASSERT_TRUE(gateway.Ready());
    MonitorProgram monitor(folder_.Path(), Line("gw", "modbus-tcp://127.0.0.1:" + GatewayPort(gateway, "modbus-tcp")) +
                                               Meter("first", "gw", 1) + Meter("second", "gw", 2) +
                                               Meter("third", "gw", 3));
    ASSERT_TRUE(monitor.WaitForReadings("first", 5));
    ASSERT_TRUE(monitor.WaitForReadings("third", 5));
    // Checked after both neighbours have five readings, so the silent unit has not kept the
    // polling from going round.
    EXPECT_TRUE(monitor.ReadingsOf("second").empty());
    EXPECT_TRUE(AllAre(monitor.ReadingsOf("first"), 640));
    EXPECT_TRUE(AllAre(monitor.ReadingsOf("third"), 660));
}

TEST_F(MonitorTest, TheEchoOfATwoWireAdapterIsSkipped) {
    // With --echo the monitor gets its own request back ahead of the reply: eight bytes, then the
    // eleven of the reply. Taken as a reply, the echo would give no reading or a wrong one.
    SimulatedMeter meter(home_.Folder(), MeterLog("bus"),
                         {"--port", "COM5", "--station", "9", "--values", "633", "--echo"});
    ASSERT_TRUE(meter.Ready());
    MonitorProgram serial(folder_.Path(), Line("bus", "COM5") + Meter("wired", "bus", 9, 100), Environment());
    EXPECT_TRUE(serial.WaitForReadings("wired", 3));
    EXPECT_TRUE(AllAre(serial.ReadingsOf("wired"), 633));
}

TEST_F(MonitorTest, HangUpReadsTheConfigurationAgainAndTheMetersThatStayGoOn) {
    SimulatedMeter meter(home_.Folder(), MeterLog("bus"),
                         {"--port", "COM5", "--station", "1", "--values", "610", "--station", "2", "--values", "620"});
    ASSERT_TRUE(meter.Ready());
    const std::string line = Line("bus", "COM5");
    MonitorProgram monitor(folder_.Path(), line + Meter("first", "bus", 1), Environment());
    ASSERT_TRUE(monitor.WaitForReadings("first", 3));
    // The whole file is written anew, so the first meter has to be named again to stay. Nothing
    // changes until the signal below.
    monitor.Rewrite(line + Meter("first", "bus", 1) + Meter("second", "bus", 2));
    monitor.Signal(SIGHUP);
    ASSERT_TRUE(monitor.WaitForReadings("second", 3));
    // Counted once the second meter has logged, when the new configuration is surely in force, so
    // the readings that follow show the first meter still polled under it.
    const std::size_t before = monitor.ReadingsOf("first").size();
    EXPECT_TRUE(monitor.WaitForReadings("first", 3, before));
    // A mistake in the new file leaves the running configuration as it was.
    monitor.Rewrite(line + Meter("first", "bus", 300));
    monitor.Signal(SIGHUP);
    ASSERT_TRUE(monitor.WaitForError("going on with the configuration read before"));
    const std::size_t second = monitor.ReadingsOf("second").size();
    EXPECT_TRUE(monitor.WaitForReadings("second", 3, second));
    // The log has been through two signals, and still the header stands in it only once.
    EXPECT_EQ(LinesWith(FileText(monitor.LogPath()), "time,level_dB").size(), 1u);
    EXPECT_TRUE(AllAre(monitor.ReadingsOf("first"), 610));
    EXPECT_TRUE(AllAre(monitor.ReadingsOf("second"), 620));
}

// A set, so that a test can compare exactly which meters wrote to a file, however many lines each
// has.
std::set<std::string> MetersIn(const std::filesystem::path& log) {
    std::set<std::string> meters;
    for (const LogLine& line : LogLinesIn(log))
        meters.insert(line.meter);
    return meters;
}

// Counts the lines that hold the header's first two columns; more than one would mean the file was
// begun again while in use.
std::size_t HeadersIn(const std::filesystem::path& log) { return LinesWith(FileText(log), "time,level_dB").size(); }

TEST_F(MonitorTest, MetersWithALogOfTheirOwnWriteThereTheOthersToTheCommonOneAndHangUpMovesThem) {
    SimulatedMeter meter(home_.Folder(), MeterLog("bus"),
                         {"--port", "COM5", "--station", "1", "--values", "610", "--station", "2", "--values", "620",
                          "--station", "3", "--values", "630", "--station", "4", "--values", "640"});
    ASSERT_TRUE(meter.Ready());
    const std::filesystem::path hall = folder_.Path() / "hall.csv";
    const std::filesystem::path outside = folder_.Path() / "outside.csv";
    const std::string line = Line("bus", "COM5");
    // The log field follows the meter's other fields and so belongs to [meter hall]. The text is
    // used again for the second configuration, which leaves this meter unchanged.
    const std::string hallMeter = Meter("hall", "bus", 1) + "log = " + hall.string() + "\n";
    // Two meters name one file, spelled two ways.
    MonitorProgram monitor(folder_.Path(),
                           line + hallMeter + Meter("yard", "bus", 2) + "log = " + outside.string() + "\n" +
                               Meter("gate", "bus", 3) + "log = " + (folder_.Path() / "." / "outside.csv").string() +
                               "\n" + Meter("office", "bus", 4),
                           Environment());
    const std::filesystem::path common = monitor.LogPath();
    // All four meters must have written before the sets are compared, or a late one would be
    // missing from its set.
    ASSERT_TRUE(monitor.WaitForReadingsIn(hall, "hall", 3));
    ASSERT_TRUE(monitor.WaitForReadingsIn(outside, "yard", 3));
    ASSERT_TRUE(monitor.WaitForReadingsIn(outside, "gate", 3));
    ASSERT_TRUE(monitor.WaitForReadingsIn(common, "office", 3));
    EXPECT_EQ(MetersIn(hall), std::set<std::string>{"hall"});
    // Yard and gate share one file although one path has an extra "." in it, and the header check
    // below holds for that file too.
    EXPECT_EQ(MetersIn(outside), (std::set<std::string>{"gate", "yard"}));
    EXPECT_EQ(MetersIn(common), std::set<std::string>{"office"});
    for (const auto& log : {hall, outside, common})
        EXPECT_EQ(HeadersIn(log), 1u) << log;

    // The hall keeps its log, the yard moves to the common one and the gate
    // goes: its file is closed with nothing more in it.
    monitor.Rewrite(line + hallMeter + Meter("yard", "bus", 2) + Meter("office", "bus", 4));
    monitor.Signal(SIGHUP);
    // The snapshot below may be taken only after this message: before it the old configuration
    // could still add lines to the outside log.
    ASSERT_TRUE(monitor.WaitForError("configuration read again"));
    const std::string outsideText = FileText(outside);
    const std::size_t hallBefore = ReadingsIn(hall, "hall").size();
    // No count from before is needed, since the yard had no line in the common log until now.
    EXPECT_TRUE(monitor.WaitForReadingsIn(common, "yard", 3));
    EXPECT_TRUE(monitor.WaitForReadingsIn(hall, "hall", 3, hallBefore));
    // Compared after three new readings each of yard and hall, time enough for a stray line to
    // have reached the file.
    EXPECT_EQ(FileText(outside), outsideText);
    EXPECT_EQ(MetersIn(hall), std::set<std::string>{"hall"});
    EXPECT_EQ(MetersIn(common), (std::set<std::string>{"office", "yard"}));
    // The hall's log was in use before and after the signal and must not have got a second header.
    EXPECT_EQ(HeadersIn(hall), 1u);
    EXPECT_TRUE(AllAre(ReadingsIn(hall, "hall"), 610));
    EXPECT_TRUE(AllAre(ReadingsIn(outside, "yard"), 620));
    EXPECT_TRUE(AllAre(ReadingsIn(outside, "gate"), 630));
    EXPECT_TRUE(AllAre(ReadingsIn(common, "yard"), 620));
    EXPECT_TRUE(AllAre(ReadingsIn(common, "office"), 640));
}

// A log that cannot be written is said once, under the monitor's own name,
// and costs the other meters' log nothing.
TEST_F(MonitorTest, ALogThatCannotBeWrittenIsSaidByTheMonitorAndTheOthersGoOn) {
    SimulatedMeter meter(home_.Folder(), MeterLog("bus"),
                         {"--port", "COM5", "--station", "1", "--values", "610", "--station", "2", "--values", "620"});
    ASSERT_TRUE(meter.Ready());
    // The folder in the middle does not exist, so the file cannot be created in it.
    const std::filesystem::path nowhere = folder_.Path() / "no-such-folder" / "hall.csv";
    MonitorProgram monitor(
        folder_.Path(),
        Line("bus", "COM5") + Meter("hall", "bus", 1) + "log = " + nowhere.string() + "\n" + Meter("yard", "bus", 2),
        Environment());
    ASSERT_TRUE(monitor.WaitForReadingsIn(monitor.LogPath(), "yard", 3));
    // The path is part of the text sought; the reason that follows the colon is left open.
    EXPECT_TRUE(monitor.WaitForError("krx45d-monitor: reading log " + nowhere.string() + ": "));
    EXPECT_TRUE(AllAre(ReadingsIn(monitor.LogPath(), "yard"), 620));
    // The monitor must not make the missing folder by itself to get its log written.
    EXPECT_FALSE(std::filesystem::exists(nowhere));
}

// A line polled as fast as it goes takes a reply as soon as it is whole and
// the line silent after it; a line with time to spare takes it after the
// whole wait. Either way a reply with bytes after it is too long.
struct Pace {
    const char* name;
    // The cycle in milliseconds, given to both meters of the test.
    int cycleMs;
};

class LongReply : public MonitorTest, public testing::WithParamInterface<Pace> {};

TEST_P(LongReply, CarriesNoReadingAtEitherPace) {
    // --extra 2 makes station 2 send two bytes after each reply, 13 instead of 11. Station 1 on
    // the same line is there to show that the bytes left over do not spoil its replies.
    SimulatedMeter meter(
        home_.Folder(), MeterLog("bus"),
        {"--port", "COM5", "--station", "1", "--values", "650", "--station", "2", "--values", "660", "--extra", "2"});
    ASSERT_TRUE(meter.Ready());
    const int cycleMs = GetParam().cycleMs;
    MonitorProgram monitor(folder_.Path(),
                           Line("bus", "COM5") + Meter("good", "bus", 1, cycleMs) + Meter("long", "bus", 2, cycleMs),
                           Environment());
    ASSERT_TRUE(monitor.WaitForReadings("good", 4));
    // Three replies must have gone out, so that the empty log means they were refused and not that
    // the station was never asked.
    EXPECT_TRUE(WaitUntil([&] { return RepliesOf(meter, 2) >= 3; }, StateBoundMs));
    EXPECT_TRUE(monitor.ReadingsOf("long").empty());
    EXPECT_TRUE(AllAre(monitor.ReadingsOf("good"), 650));
}

// At 0 the next request is due at once; at 400 there is a pause after each round, and the two
// cases take the two ways described above.
INSTANTIATE_TEST_SUITE_P(Paces, LongReply,
                         testing::Values(Pace{"AsFastAsTheLineGoes", 0}, Pace{"WithTimeToSpare", 400}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MonitorTest, PollsPymodbusUnitsOnAPseudoTerminalAndOverModbusTcp) {
    // pymodbus's servers, with units that answer and units it does not have.
    std::filesystem::create_directories(folder_.Path() / "rtu");
    std::filesystem::create_directories(folder_.Path() / "tcp");
    // Each pair is a unit and the register value it holds. Units 3 and 9, which the configuration
    // below also polls, are in neither list.
    const ModbusPeer rtu(folder_.Path() / "rtu", {{1, 650}, {2, 701}, {5, 1234}}, ModbusPeer::Serves::Rtu);
    const ModbusPeer tcp(folder_.Path() / "tcp", {{7, 555}, {8, 999}}, ModbusPeer::Serves::Tcp);
    // The server's own output is shown on failure, as a missing Python package would otherwise
    // look like a fault of the monitor.
    ASSERT_TRUE(rtu.Ready()) << rtu.Output();
    ASSERT_TRUE(tcp.Ready()) << tcp.Output();
    MonitorProgram monitor(folder_.Path(),
                           Line("rtu", rtu.RtuDevice()) + Meter("a", "rtu", 1, 100) + Meter("b", "rtu", 2, 100) +
                               Meter("absent", "rtu", 3, 100) + Meter("c", "rtu", 5, 100) +
                               Line("tcp", "modbus-tcp://127.0.0.1:" + std::to_string(tcp.TcpPort())) +
                               Meter("t", "tcp", 7, 100) + Meter("u", "tcp", 8, 100) + Meter("v", "tcp", 9, 100));
    // Expectations rather than assertions, so that one unit without readings does not hide the
    // state of the others.
    for (const char* meter : {"a", "b", "c", "t", "u"})
        EXPECT_TRUE(monitor.WaitForReadings(meter, 3)) << meter;
    EXPECT_TRUE(AllAre(monitor.ReadingsOf("a"), 650));
    EXPECT_TRUE(AllAre(monitor.ReadingsOf("b"), 701));
    EXPECT_TRUE(AllAre(monitor.ReadingsOf("c"), 1234));
    EXPECT_TRUE(AllAre(monitor.ReadingsOf("t"), 555));
    EXPECT_TRUE(AllAre(monitor.ReadingsOf("u"), 999));
    // The absent units are checked last, when each unit that exists has had the chance to log
    // three readings on the same lines.
    EXPECT_TRUE(monitor.ReadingsOf("absent").empty());
    EXPECT_TRUE(monitor.ReadingsOf("v").empty());
}

}  // namespace
