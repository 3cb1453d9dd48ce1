// The command line: help, version and the reading log.
#pragma once

#include "platform/vcl/System.h"

struct TCommandLine {
    enum TAction { caRun, caHelp, caVersion };
    // The first of --help and --version decides; without them the program runs.
    TAction action = caRun;
    bool logReadings = false;
    AnsiString logPath;
};

// Arguments that it does not know are ignored, as is --log without a path.
TCommandLine ParseCommandLine(int argc, const char* const* argv);

extern const char UsageText[];
