// The simulated meter (krx45d-meter) as a child process of a test: one or
// more stations on a COM entry of the ports folder, or behind its gateway on
// 127.0.0.1, steered through its standard input and watched through its
// event log.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Polling.h"

// One line of the meter's log, split into its kind and its bytes.
struct MeterEvent {
    std::string line;        // the whole line
    std::string kind;        // "request", "reply", "no reply", "echo", "value", "mode", "replug", ...
    std::string text;        // the rest of the line
    std::vector<int> bytes;  // for requests, replies and echoes, RTU or Modbus TCP

    // The reading of a complete reply (RTU: 11 bytes, Modbus TCP: 15), else nothing.
    std::optional<int> Reading() const;
    // The station a request or reply is for or from, else nothing.
    std::optional<int> Station() const;
};

MeterEvent ParseMeterEvent(const std::string& line);

// One station on the meter's line: its address and its own options, such as
// {"--values", "654"} or {"--silent"}.
struct MeterStation {
    int address;
    std::vector<std::string> options;
};

// The arguments that put these stations, in this order, on one line.
std::vector<std::string> StationArguments(const std::vector<MeterStation>& stations);

class SimulatedMeter {
public:
    // Starts the meter with these arguments ("--port COM9", "--values 654",
    // "--gateway 0", StationArguments(...), ...), its ports folder under
    // configHome and its log in logFile, and waits until its port and its
    // listeners are in place.
    SimulatedMeter(const std::filesystem::path& configHome, const std::filesystem::path& logFile,
                   const std::vector<std::string>& arguments);
    ~SimulatedMeter();
    SimulatedMeter(const SimulatedMeter&) = delete;
    SimulatedMeter& operator=(const SimulatedMeter&) = delete;

    bool Ready() const { return ready_; }
    // False once the meter has ended, whoever ended it.
    bool Running();
    // The device the meter serves: the slave side of its pseudo-terminal.
    std::string DevicePath() const;
    // The port on 127.0.0.1 of its transparent gateway (--gateway 0) and of
    // its Modbus TCP server (--modbus-tcp 0); 0 when it has none.
    int GatewayPort() const;
    int ModbusTcpPort() const;

    // Each command returns the index in Events() of the line that shows the
    // meter has taken it, or nothing when it did not show in time.
    // Without a station they are for the first one (station 10 by default).
    std::optional<std::size_t> SetValue(int value);
    std::optional<std::size_t> SetMode(const std::string& mode);
    std::optional<std::size_t> SetValue(int station, int value);
    std::optional<std::size_t> SetMode(int station, const std::string& mode);
    // "normal", "reset", "mute" or "down", for both listeners.
    std::optional<std::size_t> SetGatewayMode(const std::string& mode);
    std::optional<std::size_t> Replug();
    // Sets the value and waits until two complete replies with it went out:
    // a program polling the meter took the first before it asked again.
    bool Answer(int value, int timeoutMs);
    // Lines sent in one write, which the meter takes together, with no
    // request served in between; returns the index of the first new line of
    // the kind given.
    std::optional<std::size_t> Command(const std::string& lines, const std::string& echoKind);

    // The log as far as it is written, read on from where it was last read.
    const std::vector<MeterEvent>& Events() const;
    // Log lines that start with prefix.
    std::size_t Count(const std::string& prefix) const;
    // Waits, up to a bound that only a fault reaches, until count log lines start with prefix.
    bool WaitFor(const std::string& prefix, std::size_t count, int timeoutMs = 5000) const;
    // Waits until `count` events from index `first` on satisfy the test;
    // returns the index of the last of them.
    template <class Test>
    std::optional<std::size_t> WaitForEvents(std::size_t first, int count, Test test, int timeoutMs) const;
    // Complete replies with this reading, from index `first` on.
    std::optional<std::size_t> WaitForReadings(std::size_t first, int value, int count, int timeoutMs) const;
    // Complete replies of this station with this reading, from index `first` on.
    std::optional<std::size_t> WaitForStationReadings(std::size_t first, int station, int value, int count,
                                                      int timeoutMs) const;
    // Replies of this many bytes, from index `first` on.
    std::optional<std::size_t> WaitForReplies(std::size_t first, std::size_t length, int count, int timeoutMs) const;

private:
    int ListenPort(const std::string& protocol) const;

    std::filesystem::path log_;
    pid_t pid_ = -1;
    bool ended_ = false;
    int commands_ = -1;
    bool ready_ = false;
    mutable std::vector<MeterEvent> events_;
    mutable std::string partLine_;
    mutable long long readBytes_ = 0;
};

void SleepMs(int milliseconds);

template <class Test>
std::optional<std::size_t> SimulatedMeter::WaitForEvents(std::size_t first, int count, Test test, int timeoutMs) const {
    for (const Deadline deadline(timeoutMs);;) {
        const std::vector<MeterEvent>& events = Events();
        int found = 0;
        for (std::size_t i = first; i < events.size(); ++i)
            if (test(events[i]) && ++found == count)
                return i;
        if (deadline.Passed())
            return std::nullopt;
        SleepMs(20);
    }
}
