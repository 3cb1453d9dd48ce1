// Site soak: krx45d-monitor polls a site of simulated meters (two shared
// serial lines, a transparent gateway and a Modbus TCP gateway) and publishes
// to a broker of its own for a given time, while the site goes through its
// faults in turn: a silent station among live ones, a station answering with
// a bad CRC, a line unplugged and plugged back, a gateway resetting every
// connection and a gateway that accepts and never answers.
//
// During a fault the meters at fault hold a value they are never told to
// send (a poisoned one, which goes out only in the fault's replies); when the
// fault ends every meter of the site is told a new value. At the end:
//   - every logged reading of a meter is a value the meter was told to send,
//     in the order it was told (so no poisoned value, none of another meter);
//   - each meter's readings reached a persistent QoS 1 subscriber exactly
//     once and in order: the two sequences, time and register, are equal;
//   - no meter logged more readings than its station sent good replies;
//   - after each fault every meter logged its new value, and during each
//     fault the meters away from it went on.
// Prints a summary table; exits 1 when a check fails.
//
// Usage: krx45d-monitor-soak [seconds (600)] [seconds per phase (10)] [output folder]
// The soak test (ctest -C soak -L soak) runs it for KRX45D_MONITOR_SOAK_SECONDS.
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "MonitorProgram.h"
#include "MqttBroker.h"
#include "MqttSubscriber.h"
#include "Polling.h"
#include "SimulatedMeter.h"
#include "SoakArguments.h"
#include "TextFile.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int Rate = 19200;
constexpr int CycleMs = 500;
// A line away for a phase comes back within the monitor's reopen pause,
// which doubles up to 30 s; only a fault takes longer than this.
constexpr int RecoveryBoundMs = 45000;
constexpr int EndBoundMs = 30000;
// Between two reads of the log: often enough to time a recovery, seldom
// enough to leave the processor to the site.
constexpr int CheckEveryMs = 250;
const std::string Node = "site";
const std::string TopicPrefix = "krx45d/" + Node + "/";

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

enum class LineKind { Serial, Gateway, ModbusTcp };

// One line of the site and the simulated meter process that serves it.
struct SiteLine {
    std::string name;
    LineKind kind;
    std::string port;                      // COMn of a serial line
    std::vector<std::string> lineOptions;  // such as --line
    std::vector<std::size_t> meters;       // indices into the site's meters
    std::unique_ptr<SimulatedMeter> process;
    std::vector<fs::path> logs;  // of every process that served it, the running one last
};

// One meter of the site: a station on a line, and what it was told to send.
struct SiteMeter {
    std::string name;
    std::size_t line;
    int station;
    std::vector<int> told;  // the values it was told to send, in order
    int poisoned;           // the value it holds while at fault, never told
};

enum class FaultKind { Silent, BadCrc, Unplug, Reset, Mute };
const FaultKind FaultCycle[] = {FaultKind::Silent, FaultKind::BadCrc, FaultKind::Unplug, FaultKind::Reset,
                                FaultKind::Mute};

const char* FaultName(FaultKind kind) {
    switch (kind) {
    case FaultKind::Silent: return "silent station";
    case FaultKind::BadCrc: return "bad CRC";
    case FaultKind::Unplug: return "line unplugged";
    case FaultKind::Reset: return "gateway reset";
    case FaultKind::Mute: return "gateway mute";
    }
    return "";
}

// A fault as it went: what it hit, how long until every meter of the site
// logged its new value after it, and how the meters away from it fared.
struct FaultRun {
    FaultKind kind = FaultKind::Silent;
    std::string target;
    bool applied = false;
    bool ended = false;
    double recoverySeconds = -1;      // -1: some meter never logged its new value
    std::string lateMeter;            // the last meter to log its new value, or the one that never did
    std::size_t fewestElsewhere = 0;  // fewest readings of a meter away from the fault, during it
};

// The n-th value a meter is told: distinct from every other meter's values
// and from the value it was told before.
int TellValue(std::size_t meter, std::size_t n) { return 300 + static_cast<int>(meter * 70 + n % 70); }

class SiteSoak {
public:
    SiteSoak(const fs::path& folder, int seconds, int phaseSeconds)
        : folder_(folder), home_(folder / "config"), seconds_(seconds), phaseSeconds_(phaseSeconds) {}

    bool Start();
    void Run();
    bool End();
    bool Summary() const;

private:
    void AddLine(const std::string& name, LineKind kind, const std::string& port,
                 const std::vector<std::string>& options, const std::vector<int>& stations);
    bool StartProcess(SiteLine& line);
    std::string Configuration() const;
    std::string Device(const SiteLine& line) const;
    void Fault(FaultKind kind, std::size_t round);
    bool Apply(FaultRun& fault, std::size_t target);
    bool EndFault(const FaultRun& fault, std::size_t target);
    void AwaitNewValues(FaultRun& fault, std::size_t logBefore);
    std::map<std::string, std::size_t> CountsByMeter() const;
    bool Affects(const FaultRun& fault, std::size_t target, std::size_t meter) const;
    std::string Command(const SiteLine& line, const std::string& lines, const std::string& echoKind);
    // Lets the site run as it is for a while.
    void Hold(int seconds) const;
    template <class... Figure>
    void Note(const char* format, Figure... figures) const {
        std::printf("%7.1f s  ", SecondsSince(start_));
        std::printf(format, figures...);
        std::fflush(stdout);
    }

    fs::path folder_;
    fs::path home_;  // XDG_CONFIG_HOME of the meters and the monitor: their ports folder
    int seconds_;
    int phaseSeconds_;
    Clock::time_point start_;
    std::vector<SiteLine> lines_;
    std::vector<SiteMeter> meters_;
    std::unique_ptr<MqttBroker> broker_;
    std::unique_ptr<MqttSubscriber> subscriber_;
    std::unique_ptr<MonitorProgram> monitor_;
    std::vector<FaultRun> faults_;
    std::vector<std::string> failures_;
    std::optional<int> exitCode_;
    bool offlineSeen_ = false;
};

void SiteSoak::AddLine(const std::string& name, LineKind kind, const std::string& port,
                       const std::vector<std::string>& options, const std::vector<int>& stations) {
    SiteLine line{name, kind, port, options, {}, nullptr, {}};
    for (int station : stations) {
        const std::size_t index = meters_.size();
        meters_.push_back(SiteMeter{name + "-" + std::to_string(station),
                                    lines_.size(),
                                    station,
                                    {TellValue(index, 0)},
                                    1290 + static_cast<int>(index)});
        line.meters.push_back(index);
    }
    lines_.push_back(std::move(line));
}

// (Re)starts the meter process of a line, each station sending the value it
// was told last.
bool SiteSoak::StartProcess(SiteLine& line) {
    std::vector<std::string> arguments;
    if (line.kind == LineKind::Serial)
        arguments = {"--port", line.port};
    else
        arguments = {line.kind == LineKind::Gateway ? "--gateway" : "--modbus-tcp", "0"};
    arguments.insert(arguments.end(), line.lineOptions.begin(), line.lineOptions.end());
    std::vector<MeterStation> stations;
    for (std::size_t m : line.meters)
        stations.push_back({meters_[m].station, {"--values", std::to_string(meters_[m].told.back())}});
    const std::vector<std::string> stationArguments = StationArguments(stations);
    arguments.insert(arguments.end(), stationArguments.begin(), stationArguments.end());
    line.logs.push_back(folder_ / (line.name + "-" + std::to_string(line.logs.size() + 1) + ".log"));
    line.process = std::make_unique<SimulatedMeter>(home_, line.logs.back(), arguments);
    return line.process->Ready();
}

std::string SiteSoak::Device(const SiteLine& line) const {
    switch (line.kind) {
    case LineKind::Serial: return line.port;
    case LineKind::Gateway: return "tcp://127.0.0.1:" + std::to_string(line.process->GatewayPort());
    case LineKind::ModbusTcp: return "modbus-tcp://127.0.0.1:" + std::to_string(line.process->ModbusTcpPort());
    }
    return "";
}

std::string SiteSoak::Configuration() const {
    std::string text;
    for (const SiteLine& line : lines_) {
        text += "[line " + line.name + "]\ndevice = " + Device(line) + "\nrate = " + std::to_string(Rate) + "\n";
        for (std::size_t m : line.meters)
            text += "[meter " + meters_[m].name + "]\nline = " + line.name +
                    "\nstation = " + std::to_string(meters_[m].station) + "\ncycle = " + std::to_string(CycleMs) + "\n";
    }
    return text + "[mqtt]\nurl = mqtt://" + MqttBroker::User + "@127.0.0.1:" + std::to_string(broker_->Port()) +
           "\nnode = " + Node + "\n";
}

bool SiteSoak::Start() {
    for (const char* part : {"broker", "subscriber"})
        fs::create_directories(folder_ / part);
    // Two shared lines, one of them with bytes that take their time on the
    // wire, and two gateways; the stations' addresses differ from line to line.
    AddLine("north", LineKind::Serial, "COM5", {"--line"}, {1, 2, 3, 4});
    AddLine("south", LineKind::Serial, "COM6", {}, {11, 12, 13, 14});
    AddLine("gw", LineKind::Gateway, "", {}, {21, 22, 23});
    AddLine("mb", LineKind::ModbusTcp, "", {}, {31, 32, 33});
    for (SiteLine& line : lines_)
        if (!StartProcess(line)) {
            std::fprintf(stderr, "monitor soak: the simulated meter of line %s did not start\n", line.name.c_str());
            return false;
        }
    broker_ = std::make_unique<MqttBroker>(folder_ / "broker");
    if (!broker_->Running()) {
        std::fprintf(stderr, "monitor soak: the broker did not start\n");
        return false;
    }
    subscriber_ = std::make_unique<MqttSubscriber>(*broker_, folder_ / "subscriber", "monitor-soak");
    if (!subscriber_->Ready()) {
        std::fprintf(stderr, "monitor soak: the subscriber did not start\n");
        return false;
    }
    monitor_ = std::make_unique<MonitorProgram>(
        folder_, Configuration(),
        std::map<std::string, std::string>{{"XDG_CONFIG_HOME", home_.string()},
                                           {"KRX45D_MQTT_PASSWORD", MqttBroker::Password}});
    start_ = Clock::now();
    for (const SiteMeter& meter : meters_)
        if (!monitor_->WaitForReadings(meter.name, 1)) {
            std::fprintf(stderr, "monitor soak: no reading of %s\n%s", meter.name.c_str(), monitor_->Errors().c_str());
            return false;
        }
    Note("%zu meters on %zu lines, every one logged\n", meters_.size(), lines_.size());
    return true;
}

std::map<std::string, std::size_t> SiteSoak::CountsByMeter() const {
    std::map<std::string, std::size_t> counts;
    for (const LogLine& line : monitor_->Log())
        ++counts[line.meter];
    return counts;
}

// A command to a line's meter process; a missing echo is a failure of the run.
std::string SiteSoak::Command(const SiteLine& line, const std::string& lines, const std::string& echoKind) {
    if (line.process && line.process->Command(lines, echoKind))
        return "";
    failures_.push_back("line " + line.name + ": the meter did not take \"" + lines + "\"");
    return failures_.back();
}

void SiteSoak::Hold(int seconds) const {
    for (const Deadline deadline(seconds * 1000); !deadline.Passed();)
        SleepMs(CheckEveryMs);
}

void SiteSoak::Run() {
    Hold(phaseSeconds_);
    std::map<FaultKind, std::size_t> rounds;
    for (std::size_t n = 0; SecondsSince(start_) < seconds_ && failures_.empty(); ++n) {
        const FaultKind kind = FaultCycle[n % std::size(FaultCycle)];
        Fault(kind, rounds[kind]++);
    }
}

// Which line or meter a fault hits in its round: the faults move over the
// site, so that each kind meets different stations and both lines or both
// gateways. Modbus TCP has no CRC, so a bad CRC hits the RTU lines only.
bool SiteSoak::Affects(const FaultRun& fault, std::size_t target, std::size_t meter) const {
    if (fault.kind == FaultKind::Silent || fault.kind == FaultKind::BadCrc)
        return meter == target;
    return meters_[meter].line == target;
}

void SiteSoak::Fault(FaultKind kind, std::size_t round) {
    std::size_t target = 0;
    std::size_t rtuMeters = 0;
    for (const SiteMeter& meter : meters_)
        rtuMeters += lines_[meter.line].kind == LineKind::ModbusTcp ? 0 : 1;
    switch (kind) {
    case FaultKind::Silent: target = (round * 5) % meters_.size(); break;
    case FaultKind::BadCrc:
        // The Modbus TCP gateway's meters come last.
        target = (round * 4 + 2) % rtuMeters;
        break;
    case FaultKind::Unplug:
        target = round % 2;  // north, south
        break;
    case FaultKind::Reset:
        target = 2 + round % 2;  // gw, mb
        break;
    case FaultKind::Mute: target = 2 + (round + 1) % 2; break;
    }
    const bool oneStation = kind == FaultKind::Silent || kind == FaultKind::BadCrc;
    FaultRun fault;
    fault.kind = kind;
    fault.target = oneStation ? meters_[target].name : lines_[target].name;
    const std::map<std::string, std::size_t> before = CountsByMeter();
    fault.applied = Apply(fault, target);
    Hold(phaseSeconds_);
    const std::map<std::string, std::size_t> during = CountsByMeter();
    fault.fewestElsewhere = SIZE_MAX;
    for (std::size_t m = 0; m < meters_.size(); ++m)
        if (!Affects(fault, target, m)) {
            const auto at = [&](const std::map<std::string, std::size_t>& counts) {
                const auto found = counts.find(meters_[m].name);
                return found == counts.end() ? std::size_t{0} : found->second;
            };
            fault.fewestElsewhere = std::min(fault.fewestElsewhere, at(during) - at(before));
        }
    const std::size_t logBefore = monitor_->Log().size();
    fault.ended = EndFault(fault, target);
    AwaitNewValues(fault, logBefore);
    Note("%-15s %-8s  others went on (fewest %zu readings)  every meter's new value in %.1f s (last %s)\n",
         FaultName(kind), fault.target.c_str(), fault.fewestElsewhere, fault.recoverySeconds, fault.lateMeter.c_str());
    faults_.push_back(fault);
    Hold(phaseSeconds_);
}

// Puts the fault in place; the meters it hits hold their poisoned value.
bool SiteSoak::Apply(FaultRun& fault, std::size_t target) {
    if (fault.kind == FaultKind::Silent || fault.kind == FaultKind::BadCrc) {
        const SiteMeter& meter = meters_[target];
        const std::string station = "station " + std::to_string(meter.station);
        // The mode first: no reply in between carries the poisoned value whole.
        return Command(lines_[meter.line],
                       station + " mode " + (fault.kind == FaultKind::Silent ? "silent" : "badcrc") + "\n" + station +
                           " " + std::to_string(meter.poisoned),
                       "mode")
            .empty();
    }
    SiteLine& line = lines_[target];
    if (fault.kind == FaultKind::Unplug) {
        // The meter goes, and with it the pseudo-terminal and its port entry.
        const auto lost = [&] {
            return LinesWith(monitor_->Errors(), "line " + line.name + " (" + line.port + "): ").size();
        };
        const std::size_t before = lost();
        line.process.reset();
        return WaitUntil([&] { return lost() > before; }, RecoveryBoundMs, [] { SleepMs(CheckEveryMs); });
    }
    std::string lines = std::string("gateway ") + (fault.kind == FaultKind::Reset ? "reset" : "mute");
    for (std::size_t m : line.meters)
        lines += "\nstation " + std::to_string(meters_[m].station) + " " + std::to_string(meters_[m].poisoned);
    return Command(line, lines, "gateway").empty();
}

// Tells every meter of the site its next value, the meters at fault in the
// same breath as the fault's end, and plugs an unplugged line back.
bool SiteSoak::EndFault(const FaultRun& fault, std::size_t target) {
    bool ended = true;
    for (std::size_t l = 0; l < lines_.size(); ++l) {
        SiteLine& line = lines_[l];
        std::vector<int> next;
        std::string lines;
        for (std::size_t m : line.meters) {
            next.push_back(TellValue(m, meters_[m].told.size()));
            lines += (lines.empty() ? "" : "\n") + std::string("station ") + std::to_string(meters_[m].station) + " " +
                     std::to_string(next.back());
        }
        bool taken = false;
        if (fault.kind == FaultKind::Unplug && l == target) {
            for (std::size_t i = 0; i < line.meters.size(); ++i)
                meters_[line.meters[i]].told.push_back(next[i]);
            taken = StartProcess(line);
            if (!taken)
                failures_.push_back("line " + line.name + ": the meter did not start again");
            ended = ended && taken;
            continue;
        }
        std::string echoKind = "value";
        if ((fault.kind == FaultKind::Silent || fault.kind == FaultKind::BadCrc) && meters_[target].line == l) {
            lines += "\nstation " + std::to_string(meters_[target].station) + " mode normal";
            echoKind = "mode";
        } else if ((fault.kind == FaultKind::Reset || fault.kind == FaultKind::Mute) && l == target) {
            lines += "\ngateway normal";
            echoKind = "gateway";
        }
        taken = Command(line, lines, echoKind).empty();
        ended = ended && taken;
        if (taken)
            for (std::size_t i = 0; i < line.meters.size(); ++i)
                meters_[line.meters[i]].told.push_back(next[i]);
    }
    return ended;
}

// Waits until every meter logged the value it was told last, from the log's
// line logBefore on.
void SiteSoak::AwaitNewValues(FaultRun& fault, std::size_t logBefore) {
    const Clock::time_point ended = Clock::now();
    std::vector<bool> seen(meters_.size(), false);
    const bool all = WaitUntil(
        [&] {
            const std::vector<LogLine> log = monitor_->Log();
            for (std::size_t i = logBefore; i < log.size(); ++i)
                for (std::size_t m = 0; m < meters_.size(); ++m)
                    if (!seen[m] && log[i].meter == meters_[m].name && log[i].reading == meters_[m].told.back()) {
                        seen[m] = true;
                        fault.lateMeter = meters_[m].name;
                    }
            return std::all_of(seen.begin(), seen.end(), [](bool s) { return s; });
        },
        RecoveryBoundMs, [] { SleepMs(CheckEveryMs); });
    if (all) {
        fault.recoverySeconds = SecondsSince(ended);
        return;
    }
    for (std::size_t m = 0; m < meters_.size(); ++m)
        if (!seen[m])
            fault.lateMeter = meters_[m].name;
    failures_.push_back(std::string("after ") + FaultName(fault.kind) + " on " + fault.target + ": " + fault.lateMeter +
                        " never logged its new value");
}

// Ends the monitor as a service manager would, and waits until the
// subscriber has every meter's offline status, the last each one publishes.
bool SiteSoak::End() {
    monitor_->Signal(SIGTERM);
    exitCode_ = monitor_->WaitForExit();
    offlineSeen_ = WaitUntil(
        [&] {
            std::map<std::string, std::string> status;
            for (const MqttMessage& m : subscriber_->Received())
                if (m.topic.size() > TopicPrefix.size() + 7 && m.topic.rfind(TopicPrefix, 0) == 0 &&
                    m.topic.compare(m.topic.size() - 7, 7, "/status") == 0)
                    status[m.topic.substr(TopicPrefix.size(), m.topic.size() - TopicPrefix.size() - 7)] = m.payload;
            return std::all_of(meters_.begin(), meters_.end(), [&](const SiteMeter& meter) {
                const auto found = status.find(meter.name);
                return found != status.end() && found->second == "offline";
            });
        },
        EndBoundMs, [] { SleepMs(CheckEveryMs); });
    return exitCode_ == 0 && offlineSeen_;
}

// A field of a reading's payload: the text after "name": up to the next
// comma or closing brace, without quotes.
std::string PayloadField(const std::string& payload, const std::string& name) {
    const std::string key = "\"" + name + "\":";
    const std::size_t at = payload.find(key);
    if (at == std::string::npos)
        return "";
    std::size_t start = at + key.size();
    std::size_t end = payload.find_first_of(",}", start);
    if (payload[start] == '"') {
        ++start;
        end = payload.find('"', start);
    }
    return payload.substr(start, end - start);
}

// What a line's meter processes sent over the whole run: each station's good
// replies (complete, and with a value other than the poisoned one that goes
// out only with a fault), and the faults as they showed at the meters.
struct SentByLine {
    std::map<int, std::size_t> goodReplies;
    std::size_t poisonedReplies = 0;  // bad CRC (or a silent station's, none)
    std::size_t unanswered = 0;       // requests a silent station left
    std::size_t swallowed = 0;        // requests a mute gateway took in
    std::size_t resets = 0;           // connections a gateway reset
};

SentByLine SentBy(const SiteLine& line, const std::vector<SiteMeter>& meters) {
    std::map<int, int> poisoned;
    for (std::size_t m : line.meters)
        poisoned[meters[m].station] = meters[m].poisoned;
    SentByLine sent;
    for (const fs::path& log : line.logs)
        for (const std::string& text : Lines(FileText(log))) {
            const MeterEvent event = ParseMeterEvent(text);
            const std::optional<int> reading = event.Reading();
            const std::optional<int> station = event.Station();
            if (reading && station)
                ++(*reading == poisoned[*station] ? sent.poisonedReplies : sent.goodReplies[*station]);
            sent.unanswered += event.kind == "no reply" ? 1 : 0;
            sent.swallowed += event.kind == "swallow" ? 1 : 0;
            sent.resets += event.kind == "reset" ? 1 : 0;
        }
    return sent;
}

std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", seconds);
    return text;
}

struct Row {
    std::string check;
    std::string figure;
    bool good;
};

bool SiteSoak::Summary() const {
    using Entry = std::pair<std::string, int>;  // time and register
    std::map<std::string, std::vector<Entry>> logged, published;
    for (const LogLine& line : monitor_->Log())
        logged[line.meter].push_back({line.time, line.reading});
    std::size_t messages = 0;
    for (const MqttMessage& m : subscriber_->Received()) {
        ++messages;
        if (m.topic.rfind(TopicPrefix, 0) != 0 || m.topic.size() < TopicPrefix.size() + 8 ||
            m.topic.compare(m.topic.size() - 8, 8, "/reading") != 0)
            continue;
        const std::string meter = m.topic.substr(TopicPrefix.size(), m.topic.size() - TopicPrefix.size() - 8);
        const std::string reading = PayloadField(m.payload, "register");
        published[meter].push_back({PayloadField(m.payload, "time"), reading.empty() ? -1 : std::stoi(reading)});
    }

    std::printf("\n%-10s %8s %9s %8s %6s %6s %7s %s\n", "meter", "logged", "published", "replies", "told", "wrong",
                "order", "first and last value");
    std::size_t totalLogged = 0, wrongValues = 0, outOfOrder = 0, unequal = 0, beyondReplies = 0;
    SentByLine site;
    for (const SiteLine& line : lines_) {
        const SentByLine sent = SentBy(line, meters_);
        const std::map<int, std::size_t>& replies = sent.goodReplies;
        site.poisonedReplies += sent.poisonedReplies;
        site.unanswered += sent.unanswered;
        site.swallowed += sent.swallowed;
        site.resets += sent.resets;
        for (std::size_t m : line.meters) {
            const SiteMeter& meter = meters_[m];
            const std::vector<Entry>& mine = logged[meter.name];
            // Each reading either repeats the value the walk is at or moves
            // on to one told later; a value never told is wrong, one told
            // before is out of order.
            std::size_t wrong = 0, backwards = 0, at = 0;
            for (const Entry& entry : mine) {
                const auto told = std::find(meter.told.begin(), meter.told.end(), entry.second);
                if (told == meter.told.end()) {
                    ++wrong;
                    continue;
                }
                const auto next = std::find(meter.told.begin() + static_cast<long>(at), meter.told.end(), entry.second);
                if (next == meter.told.end())
                    ++backwards;
                else
                    at = static_cast<std::size_t>(next - meter.told.begin());
            }
            const std::size_t sent = replies.count(meter.station) ? replies.at(meter.station) : 0;
            const bool same = mine == published[meter.name];
            totalLogged += mine.size();
            wrongValues += wrong;
            outOfOrder += backwards;
            unequal += same ? 0 : 1;
            beyondReplies += mine.size() > sent ? 1 : 0;
            std::printf("%-10s %8zu %9zu %8zu %6zu %6zu %7s %d ... %d\n", meter.name.c_str(), mine.size(),
                        published[meter.name].size(), sent, meter.told.size(), wrong, backwards ? "BAD" : "ok",
                        meter.told.front(), meter.told.back());
        }
    }

    std::printf("\n%-16s %6s %30s %26s\n", "fault", "times", "slowest until every new value",
                "fewest readings elsewhere");
    double slowest = 0;
    std::size_t fewest = SIZE_MAX, notApplied = 0;
    for (const FaultKind kind : FaultCycle) {
        std::size_t times = 0, kindFewest = SIZE_MAX;
        double kindSlowest = 0;
        for (const FaultRun& f : faults_)
            if (f.kind == kind) {
                ++times;
                kindSlowest = std::max(kindSlowest, f.recoverySeconds);
                kindFewest = std::min(kindFewest, f.fewestElsewhere);
                notApplied += f.applied && f.ended ? 0 : 1;
            }
        slowest = std::max(slowest, kindSlowest);
        fewest = std::min(fewest, kindFewest);
        std::printf("%-16s %6zu %28.1f s %26zu\n", FaultName(kind), times, kindSlowest,
                    times ? kindFewest : std::size_t{0});
    }
    const std::string errors = monitor_->Errors();
    std::printf("\nmonitor's standard error: %zu lines of a line lost, %zu of a line back\n",
                LinesWith(errors, "its meters are stale until it is back").size(), LinesWith(errors, "): back").size());
    std::printf("messages the subscriber took: %zu\n", messages);
    std::printf(
        "at the meters: %zu replies with a bad CRC, %zu requests a silent station left, %zu requests a "
        "mute gateway took in, %zu connections reset\n",
        site.poisonedReplies, site.unanswered, site.swallowed, site.resets);
    const bool faultsShowed = site.poisonedReplies > 0 && site.unanswered > 0 && site.swallowed > 0 && site.resets > 0;

    const bool allKinds = faults_.size() >= std::size(FaultCycle);
    const std::vector<Row> rows = {
        {"readings logged", std::to_string(totalLogged), totalLogged > 0},
        {"faults applied and ended (every kind at least once)",
         std::to_string(faults_.size() - notApplied) + " of " + std::to_string(faults_.size()),
         notApplied == 0 && allKinds},
        {"every kind of fault showed at the meters", faultsShowed ? "yes" : "no", faultsShowed},
        {"logged values never told (poisoned or another's)", std::to_string(wrongValues), wrongValues == 0},
        {"logged values before one told earlier", std::to_string(outOfOrder), outOfOrder == 0},
        {"meters whose published readings differ from logged", std::to_string(unequal), unequal == 0},
        {"meters with more readings than good replies", std::to_string(beyondReplies), beyondReplies == 0},
        {"every meter's new value after each fault", Seconds(slowest) + " at most",
         failures_.empty() && !faults_.empty()},
        {"meters away from a fault logged during it", "fewest " + std::to_string(faults_.empty() ? 0 : fewest),
         !faults_.empty() && fewest > 0},
        {"SIGTERM: exit 0, every meter offline",
         (exitCode_ ? "exit " + std::to_string(*exitCode_) : "no exit") +
             (offlineSeen_ ? ", offline" : ", not all offline"),
         exitCode_ == 0 && offlineSeen_},
    };
    std::printf("\n%-55s %-22s %s\n", "check", "figure", "verdict");
    bool passed = true;
    for (const Row& row : rows) {
        std::printf("%-55s %-22s %s\n", row.check.c_str(), row.figure.c_str(), row.good ? "pass" : "FAIL");
        passed = passed && row.good;
    }
    for (const std::string& failure : failures_)
        std::printf("  %s\n", failure.c_str());
    return passed;
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<SoakArguments> arguments = ReadSoakArguments(argc, argv, "krx45d-monitor-soak", 600);
    if (!arguments)
        return 2;
    const auto& [seconds, phaseSeconds, folder] = *arguments;
    fs::create_directories(folder);
    std::printf("monitor soak: %d s, %d s per phase, output in %s\n", seconds, phaseSeconds, folder.c_str());
    SiteSoak soak(folder, seconds, phaseSeconds);
    if (!soak.Start())
        return 1;
    soak.Run();
    const bool ended = soak.End();
    return soak.Summary() && ended ? 0 : 1;
}
