// The command line: help, version, the reading log, publishing and the run
// without a window.
#pragma once

#include "platform/vcl/System.h"

struct TCommandLine {
    enum TAction { caRun, caHelp, caVersion, caMisused };
    // The first of --help, --version and a mistake decides; without them the
    // program runs.
    TAction action = caRun;
    bool logReadings = false;
    AnsiString logPath;
    // Empty: readings are not published.
    AnsiString mqttUrl;
    AnsiString mqttNode;
    AnsiString mqttPasswordFile;
    AnsiString mqttCaFile;
    bool mqttDiscovery = false;
    // Home Assistant's own unless given after "=".
    AnsiString mqttDiscoveryPrefix;
    // Seconds per published interval; 0: each reading is published.
    long mqttEvery = 0;
    bool noWindow = false;
    // With caMisused: what was wrong and the usage, one line.
    AnsiString mistake;
};

// An unknown option, an option without its value, an option given twice
// that takes one (--log), an MQTT option without --mqtt or any other
// argument is a mistake: the program then says so and ends with status 2,
// before it opens a window.
TCommandLine ParseCommandLine(int argc, const char* const* argv);

extern const char UsageText[];
