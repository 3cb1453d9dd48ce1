// The command line of the simulated meter.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "line_model.h"
#include "meter_mode.h"

// One meter on the line: its address, what register 1 holds and the fault it plays.
struct StationOptions {
    int address = 10;
    std::vector<int> values;  // register 1 in turn; empty: the lifelike level
    std::optional<unsigned> seed;
    ReplyMode mode;
};

// The TCP side: what each listener does with its connections.
enum class GatewayMode { Normal, Reset, Mute, Down };

struct MeterOptions {
    std::string port = "COM9";
    bool portGiven = false;
    bool takeOver = false;  // stand in for an existing link entry of port
    std::string device;     // a real serial device instead of a pty
    int baud = 19200;
    std::vector<StationOptions> stations;  // never empty once parsed
    LineOptions line;
    std::optional<int> gatewayPort;    // RTU frames as they are over TCP
    std::optional<int> modbusTcpPort;  // Modbus TCP, the unit id naming the station
    GatewayMode gatewayMode = GatewayMode::Normal;
    std::string logPath;
    int replugEveryMs = 0;
    int whilePid = 0;  // ends once this process has ended; 0: runs until stopped
    bool help = false;
    bool version = false;

    // The serial side runs unless the meter only listens on TCP.
    bool ServesLine() const { return portGiven || !device.empty() || (!gatewayPort && !modbusTcpPort); }
};

// Nullopt with a message on standard error when the line is not understood.
std::optional<MeterOptions> ParseMeterOptions(int argc, char** argv);
std::optional<GatewayMode> ParseGatewayMode(const std::string& text);
std::string DescribeGatewayMode(GatewayMode mode);
extern const char* const MeterUsage;
