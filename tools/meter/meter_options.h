// The command line of the simulated meter.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "line_model.h"
#include "meter_mode.h"

struct MeterOptions {
    std::string port = "COM9";
    bool takeOver = false;  // stand in for an existing link entry of port
    std::string device;     // a real serial device instead of a pty
    int baud = 19200;
    int station = 10;
    std::vector<int> values;  // register 1 in turn; empty: the lifelike level
    unsigned seed = 1;
    ReplyMode mode;
    LineOptions line;
    std::string logPath;
    int replugEveryMs = 0;
    int whilePid = 0;  // ends once this process has ended; 0: runs until stopped
    bool help = false;
    bool version = false;
};

// Nullopt with a message on standard error when the line is not understood.
std::optional<MeterOptions> ParseMeterOptions(int argc, char** argv);
extern const char* const MeterUsage;
