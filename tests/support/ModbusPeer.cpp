/*
 * Runs a Python Modbus peer as a child process and talks to it over two channels: commands go down
 * a pipe to its standard input, and its answers are lines in an events file that is polled. The
 * constructor waits for the line "ready" before it takes the RTU device and the TCP port from the
 * same file. The pipe's write end stays open for the life of the object, since setting a value
 * needs it.
 */
#include "ModbusPeer.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <stdexcept>

#include "ChildProcess.h"
#include "Polling.h"
#include "TextFile.h"

namespace {

// Python and pymodbus take a while to load on a loaded machine.
constexpr int StartBoundMs = 20000;
constexpr int CommandBoundMs = 5000;

// Units {1, 305} and {2, 400} become "1=305,2=400".
std::string UnitList(const std::vector<ModbusPeer::Unit>& units) {
    std::string list;
    for (const ModbusPeer::Unit& unit : units)
        list += (list.empty() ? "" : ",") + std::to_string(unit.id) + "=" + std::to_string(unit.value);
    return list;
}

// The rest of the first line of the events that starts with prefix.
std::string EventAfter(const std::filesystem::path& events, const std::string& prefix) {
    for (const std::string& line : Lines(FileText(events)))
        if (line.rfind(prefix, 0) == 0)
            return line.substr(prefix.size());
    return {};
}

// Compares whole lines, so "value 1 305" does not pass for "value 1 30".
bool HasEvent(const std::filesystem::path& events, const std::string& line) {
    for (const std::string& each : Lines(FileText(events)))
        if (each == line)
            return true;
    return false;
}

}  // namespace

ModbusPeer::ModbusPeer(const std::filesystem::path& folder, const std::vector<Unit>& units, Serves serves)
    : folder_(folder) {
    std::filesystem::create_directories(folder_);
    // A peer that has ended must not take the test down with a broken pipe.
    signal(SIGPIPE, SIG_IGN);
    int fds[2];
    // Close-on-exec keeps the write end out of the peer, which could otherwise never see its input
    // end; the copy that dup2 makes as standard input does not inherit the flag.
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    ChildStart start;
    start.command = {"/usr/bin/python3", KRX45D_MODBUS_PEER, "--events", (folder_ / "events").string(),
                     "--units",          UnitList(units)};
    // RtuAndTcp passes both tests and so gets both options.
    if (serves != Serves::Tcp)
        start.command.push_back("--rtu");
    if (serves != Serves::Rtu)
        start.command.push_back("--tcp");
    start.standardInput = fds[0];
    start.standardOutput = folder_ / "output";
    start.standardError = folder_ / "output";
    pid_ = StartChild(start);
    close(fds[0]);
    commands_ = fds[1];
    const std::filesystem::path events = folder_ / "events";
    // Running out of time does not throw; it leaves ready_ false for the test to check.
    ready_ = WaitUntil([&] { return HasEvent(events, "ready"); }, StartBoundMs);
    rtuDevice_ = EventAfter(events, "rtu ");
    const std::string port = EventAfter(events, "tcp ");
    tcpPort_ = port.empty() ? 0 : std::stoi(port);
}

ModbusPeer::~ModbusPeer() {
    close(commands_);
    StopChild(pid_, SIGTERM);
}

void ModbusPeer::MapPort(const std::filesystem::path& configHome, const std::string& port) const {
    const std::filesystem::path folder = configHome / "krx45d" / "ports";
    std::filesystem::create_directories(folder);
    // create_symlink fails on an existing name, while removing a missing one is no error.
    std::filesystem::remove(folder / port);
    std::filesystem::create_symlink(rtuDevice_, folder / port);
}

bool ModbusPeer::SetValue(int unit, int value) {
    const std::string command = std::to_string(unit) + " " + std::to_string(value) + "\n";
    if (write(commands_, command.data(), command.size()) != static_cast<ssize_t>(command.size()))
        return false;
    const std::string echo = "value " + std::to_string(unit) + " " + std::to_string(value);
    return WaitUntil([&] { return HasEvent(folder_ / "events", echo); }, CommandBoundMs);
}

std::string ModbusPeer::Output() const { return FileText(folder_ / "output"); }
