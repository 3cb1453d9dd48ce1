// The command line: help, version, the reading log, publishing and the run
// without a window.
#pragma once

#include "platform/vcl/System.h"

struct TCommandLine {
    enum TAction { caRun, caHelp, caVersion };
    // The first of --help and --version decides; without them the program runs.
    TAction action = caRun;
    bool logReadings = false;
    AnsiString logPath;
    // Empty: readings are not published.
    AnsiString mqttUrl;
    AnsiString mqttNode;
    AnsiString mqttPasswordFile;
    AnsiString mqttCaFile;
    bool mqttDiscovery = false;
    bool noWindow = false;
};

// Arguments that it does not know are ignored, as is an option that takes a
// value and has none.
TCommandLine ParseCommandLine(int argc, const char* const* argv);

extern const char UsageText[];
