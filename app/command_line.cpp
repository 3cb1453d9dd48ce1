// The command line: help, version and the reading log.
#include "app/CommandLine.h"

#include <cstring>

TCommandLine ParseCommandLine(int argc, const char* const* argv) {
    TCommandLine line;
    for (int i = 1; i < argc && line.action == TCommandLine::caRun; ++i) {
        if (std::strcmp(argv[i], "--help") == 0)
            line.action = TCommandLine::caHelp;
        else if (std::strcmp(argv[i], "--version") == 0)
            line.action = TCommandLine::caVersion;
        else if (std::strcmp(argv[i], "--log") == 0 && i + 1 < argc) {
            line.logReadings = true;
            line.logPath = argv[++i];
        }
    }
    return line;
}

const char UsageText[] = R"(Usage: krx45d [--log FILE]
       krx45d --help | --version

KRX45D Standalone: the desktop readout of the KRX45D sound level meter.
It polls the meter over a serial line (Modbus RTU) and shows the level in
a borderless window that is worked with the mouse alone.

Options:
  --log FILE   append one CSV line per accepted reading to FILE
               (time, dB, raw register value, port); "-" writes them
               to standard output
  --help       print this help and exit
  --version    print the version and exit

The settings live in Init.ini in the working directory; the program
writes it with defaults when it is missing.
Port COMn is the entry COMn of $XDG_CONFIG_HOME/krx45d/ports/
(~/.config/krx45d/ports/ when XDG_CONFIG_HOME is unset), usually a
symbolic link to a serial device; without such an entry COMn is
/dev/ttyS(n-1).

Full description: /usr/share/doc/krx45d/README.md
)";
