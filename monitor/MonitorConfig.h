// The monitor's configuration: its lines, its meters and its sinks, read
// from one INI file.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

enum class TLineKind { Serial, RtuOverTcp, ModbusTcp };

struct TLineConfig {
    std::string name;
    TLineKind kind = TLineKind::Serial;
    // Serial: the device path, or COMn as given. TCP: the host.
    std::string device;
    int tcpPort = 0;
    // Serial lines run at this rate, 8N1; a gateway's rate sets the silent
    // interval and the reply wait, as its serial side runs at it.
    int rate = 9600;
    // The reply wait in milliseconds; 0: from the rate, plus the network's
    // allowance on a gateway.
    int replyWaitMs = 0;
    bool operator==(const TLineConfig&) const = default;
};

struct TMeterConfig {
    std::string name;
    std::string line;
    int station = 0;
    // Milliseconds from the start of one poll to the next; 0 polls as often
    // as the line allows.
    int cycleMs = 1000;
    bool operator==(const TMeterConfig&) const = default;
};

struct TMqttConfig {
    std::string url;
    std::string node;
    std::string passwordFile;
    std::string caFile;
    // Empty: no Home Assistant discovery; else the topic prefix it reads.
    std::string discoveryPrefix;
    // Seconds per published interval of the clock; 0: each reading.
    long everySeconds = 0;
    bool operator==(const TMqttConfig&) const = default;
};

struct TMonitorConfig {
    std::vector<TLineConfig> lines;
    std::vector<TMeterConfig> meters;
    // The log of the meters without one of their own ("-": standard
    // output), or none.
    std::string logPath;
    // The meters with a log of their own, by name: kept apart from their
    // polling, so that moving a log leaves the line alone.
    std::map<std::string, std::string> meterLogPaths;
    std::optional<TMqttConfig> mqtt;
};

// The meters of the named line, in the file's order.
std::vector<TMeterConfig> MetersOf(const TMonitorConfig& config, const std::string& line);

// The log the meter's readings go to; empty: none.
std::string LogPathOf(const TMonitorConfig& config, const std::string& meter);

// The configuration in the file, or nullopt with one line that names the
// file, the line and the field at fault.
std::optional<TMonitorConfig> ReadMonitorConfig(const std::string& path, std::string& error);
