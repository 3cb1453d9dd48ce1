/*
 * Drives a simulated meter that runs as a child process: commands go as text lines into its
 * standard input, and what it does comes back as lines in a log file. Events reads what the log
 * has gained and turns each whole line into a MeterEvent; the look-ups, counts and waits work on
 * that growing list. Positions in the list tie the two directions together, since a command
 * returns the position of its echo and a wait can begin right after it.
 */
#include "SimulatedMeter.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "ChildProcess.h"

namespace {

constexpr int CommandEchoMs = 5000;

// Known event kinds; "no reply" is the one made of two words.
std::string KindOf(const std::string& line) {
    if (line.rfind("no reply", 0) == 0)
        return "no reply";
    return line.substr(0, line.find(' '));
}

}  // namespace

void SleepMs(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

// The value is a big-endian pair of bytes: 02 8E gives 2 * 256 + 142 = 654. The pair sits six
// bytes further on in an MBAP reply, whose header comes first. A frame of another length, or a
// request, has no reading.
std::optional<int> MeterEvent::Reading() const {
    if (kind == "reply" && bytes.size() == 11)
        return bytes[5] * 256 + bytes[6];
    if (kind == "mbap-reply" && bytes.size() == 15)
        return bytes[11] * 256 + bytes[12];
    return std::nullopt;
}

// A serial frame begins with the station address; an MBAP frame carries it as the seventh byte,
// after three two-byte header fields.
std::optional<int> MeterEvent::Station() const {
    if ((kind == "request" || kind == "reply" || kind == "echo") && !bytes.empty())
        return bytes[0];
    if ((kind == "mbap-request" || kind == "mbap-reply") && bytes.size() > 6)
        return bytes[6];
    return std::nullopt;
}

std::vector<std::string> StationArguments(const std::vector<MeterStation>& stations) {
    std::vector<std::string> arguments;
    for (const MeterStation& station : stations) {
        arguments.push_back("--station");
        arguments.push_back(std::to_string(station.address));
        // The options come right behind their own station's address, ahead of the next --station.
        arguments.insert(arguments.end(), station.options.begin(), station.options.end());
    }
    return arguments;
}

MeterEvent ParseMeterEvent(const std::string& line) {
    MeterEvent event;
    event.line = line;
    event.kind = KindOf(line);
    // Skips the kind and the space after it: "listen gateway 5020" leaves "gateway 5020". A line
    // that is only a kind has an empty text.
    event.text = line.size() > event.kind.size() ? line.substr(event.kind.size() + 1) : std::string();
    if (event.kind == "request" || event.kind == "reply" || event.kind == "echo" || event.kind == "mbap-request" ||
        event.kind == "mbap-reply") {
        std::istringstream hex(event.text);
        std::string byte;
        // Each word is read as a hexadecimal byte, so "0A" becomes 10; stoi throws on a word that
        // is no number.
        while (hex >> byte)
            event.bytes.push_back(std::stoi(byte, nullptr, 16));
    }
    return event;
}

SimulatedMeter::SimulatedMeter(const std::filesystem::path& configHome, const std::filesystem::path& logFile,
                               const std::vector<std::string>& arguments)
    : log_(logFile) {
    // A meter that has ended must not take the test down with a broken pipe.
    signal(SIGPIPE, SIG_IGN);
    int fds[2];
    // O_CLOEXEC keeps the pipe's own descriptors out of the started program. If the meter held a
    // copy of the write end, it would never see the end of its input.
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    ChildStart start;
    start.command = {KRX45D_METER, "--log", logFile.string()};
    start.command.insert(start.command.end(), arguments.begin(), arguments.end());
    start.setEnvironment = {{"XDG_CONFIG_HOME", configHome.string()}};
    start.standardInput = fds[0];
    pid_ = StartChild(start);
    // With the test's copy of the read end closed, a write to a meter that has ended fails at
    // once, and Command returns nothing.
    close(fds[0]);
    commands_ = fds[1];
    // A meter that does not report in time leaves ready_ false and throws nothing, so the caller
    // has to check.
    ready_ = WaitForEvents(
                 0, 1, [](const MeterEvent& e) { return e.kind == "ready"; }, CommandEchoMs)
                 .has_value();
}

SimulatedMeter::~SimulatedMeter() {
    // Closing the pipe ends the meter's input; the signal follows only if it is still running.
    close(commands_);
    if (Running())
        StopChild(pid_, SIGTERM);
}

bool SimulatedMeter::Running() {
    // The result is kept because waitpid can collect a child only once: a later call returns -1,
    // which would otherwise look like a running meter.
    ended_ = ended_ || waitpid(pid_, nullptr, WNOHANG) == pid_;
    return !ended_;
}

std::string SimulatedMeter::DevicePath() const {
    // Takes the part behind the first space of the first ready event's text; the path is empty
    // while there is no such event.
    for (const MeterEvent& event : Events())
        if (event.kind == "ready")
            return event.text.substr(event.text.find(' ') + 1);
    return {};
}

int SimulatedMeter::ListenPort(const std::string& protocol) const {
    const std::string prefix = protocol + " ";
    for (const MeterEvent& event : Events())
        if (event.kind == "listen" && event.text.rfind(prefix, 0) == 0)
            return std::stoi(event.text.substr(prefix.size()));
    return 0;
}

int SimulatedMeter::GatewayPort() const { return ListenPort("gateway"); }

int SimulatedMeter::ModbusTcpPort() const { return ListenPort("modbus-tcp"); }

// Changes the cached state although it is const: readBytes_ is where the next read begins,
// partLine_ the unfinished tail. From "ready a\nval" it makes one event and keeps "val". Positions
// in the list stay valid as it grows, but a later call may move the events, so do not hold
// references to them across calls.
const std::vector<MeterEvent>& SimulatedMeter::Events() const {
    std::ifstream file(log_, std::ios::binary);
    file.seekg(readBytes_);
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    readBytes_ += static_cast<long long>(text.size());
    partLine_ += text;
    // A line still being written is taken once its end has come.
    std::size_t start = 0;
    for (std::size_t end; (end = partLine_.find('\n', start)) != std::string::npos; start = end + 1)
        events_.push_back(ParseMeterEvent(partLine_.substr(start, end - start)));
    partLine_.erase(0, start);
    return events_;
}

// Compares from the start of the whole line, so "value 2" also counts "value 21".
std::size_t SimulatedMeter::Count(const std::string& prefix) const {
    std::size_t count = 0;
    for (const MeterEvent& event : Events())
        count += event.line.rfind(prefix, 0) == 0 ? 1 : 0;
    return count;
}

bool SimulatedMeter::WaitFor(const std::string& prefix, std::size_t count, int timeoutMs) const {
    return WaitForEvents(
               0, static_cast<int>(count), [&](const MeterEvent& e) { return e.line.rfind(prefix, 0) == 0; }, timeoutMs)
        .has_value();
}

std::optional<std::size_t> SimulatedMeter::Command(const std::string& lines, const std::string& echoKind) {
    // Taken before the write, so that an earlier echo of the same kind cannot match and a quick
    // new one is not missed.
    const std::size_t before = Events().size();
    const std::string text = lines + "\n";
    if (write(commands_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        return std::nullopt;
    return WaitForEvents(
        before, 1, [&](const MeterEvent& e) { return e.kind == echoKind; }, CommandEchoMs);
}

std::optional<std::size_t> SimulatedMeter::SetValue(int value) { return Command(std::to_string(value), "value"); }

std::optional<std::size_t> SimulatedMeter::SetMode(const std::string& mode) { return Command("mode " + mode, "mode"); }

std::optional<std::size_t> SimulatedMeter::SetValue(int station, int value) {
    return Command("station " + std::to_string(station) + " " + std::to_string(value), "value");
}

std::optional<std::size_t> SimulatedMeter::SetMode(int station, const std::string& mode) {
    return Command("station " + std::to_string(station) + " mode " + mode, "mode");
}

std::optional<std::size_t> SimulatedMeter::SetGatewayMode(const std::string& mode) {
    return Command("gateway " + mode, "gateway");
}

std::optional<std::size_t> SimulatedMeter::Replug() { return Command("replug", "replug"); }

bool SimulatedMeter::Answer(int value, int timeoutMs) {
    // Only replies logged after the echo count, and two of them must carry the value. The wait for
    // the echo has its own limit, on top of timeoutMs.
    const std::optional<std::size_t> set = SetValue(value);
    return set && WaitForReadings(*set + 1, value, 2, timeoutMs).has_value();
}

std::optional<std::size_t> SimulatedMeter::WaitForReadings(std::size_t first, int value, int count,
                                                           int timeoutMs) const {
    // An event without a reading compares unequal to any value, so requests and other lines are
    // passed over.
    return WaitForEvents(
        first, count, [value](const MeterEvent& e) { return e.Reading() == value; }, timeoutMs);
}

std::optional<std::size_t> SimulatedMeter::WaitForStationReadings(std::size_t first, int station, int value, int count,
                                                                  int timeoutMs) const {
    return WaitForEvents(
        first, count, [station, value](const MeterEvent& e) { return e.Station() == station && e.Reading() == value; },
        timeoutMs);
}

std::optional<std::size_t> SimulatedMeter::WaitForReplies(std::size_t first, std::size_t length, int count,
                                                          int timeoutMs) const {
    // Counts serial replies only, whatever they carry; length is that of the whole frame in bytes.
    return WaitForEvents(
        first, count, [length](const MeterEvent& e) { return e.kind == "reply" && e.bytes.size() == length; },
        timeoutMs);
}
