// The command line: help, version, the reading log, publishing and the run
// without a window.
#include "app/CommandLine.h"

#include <cstring>

namespace {

struct TValueOption {
    const char* name;
    AnsiString TCommandLine::*value;
};

const TValueOption ValueOptions[] = {
    {"--mqtt", &TCommandLine::mqttUrl},
    {"--mqtt-node", &TCommandLine::mqttNode},
    {"--mqtt-password-file", &TCommandLine::mqttPasswordFile},
    {"--mqtt-cafile", &TCommandLine::mqttCaFile},
};

struct TFlagOption {
    const char* name;
    bool TCommandLine::*flag;
};

const TFlagOption FlagOptions[] = {
    {"--mqtt-discovery", &TCommandLine::mqttDiscovery},
    {"--no-window", &TCommandLine::noWindow},
};

// Takes argv[i] (and its value) when it is one of the table's options.
void TakeTableOption(int argc, const char* const* argv, int& i, TCommandLine& line) {
    for (const TValueOption& option : ValueOptions)
        if (std::strcmp(argv[i], option.name) == 0) {
            if (i + 1 < argc)
                line.*option.value = argv[++i];
            return;
        }
    for (const TFlagOption& option : FlagOptions)
        if (std::strcmp(argv[i], option.name) == 0) {
            line.*option.flag = true;
            return;
        }
}

}  // namespace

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
        } else
            TakeTableOption(argc, argv, i, line);
    }
    return line;
}

const char UsageText[] = R"(Usage: krx45d [--log FILE] [--mqtt URL [MQTT OPTIONS]] [--no-window]
       krx45d --help | --version

KRX45D Standalone: the desktop readout of the KRX45D sound level meter.
It polls the meter over a serial line (Modbus RTU) and shows the level in
a borderless window that is worked with the mouse alone.

Options:
  --log FILE   append one CSV line per accepted reading to FILE
               (time, dB, raw register value, port); "-" writes them
               to standard output
  --mqtt URL   publish each accepted reading and the meter's status to
               the MQTT broker at mqtt://[user@]host[:port][/prefix]
               or mqtts://... (TLS); port 1883 or 8883, prefix krx45d.
               The password comes from $KRX45D_MQTT_PASSWORD or
               --mqtt-password-file, never from the command line
  --mqtt-node NAME           the node in the topics (default: host name)
  --mqtt-password-file FILE  the broker password: the first line of FILE
  --mqtt-cafile FILE         verify an mqtts:// broker against the CAs in
                             FILE instead of the system's
  --mqtt-discovery           announce the meter to Home Assistant
  --no-window  run without a display (a computer without a screen):
               messages go to standard error; ends on SIGTERM/SIGINT
  --help       print this help and exit
  --version    print the version and exit

The settings live in Init.ini in the working directory; the program
writes it with defaults when it is missing.
Port COMn is the entry COMn of $XDG_CONFIG_HOME/krx45d/ports/
(~/.config/krx45d/ports/ when XDG_CONFIG_HOME is unset), usually a
symbolic link to a serial device; without such an entry COMn is
/dev/ttyS(n-1).

Topics: PREFIX/NODE/COMn/reading (JSON, QoS 1) and PREFIX/NODE/COMn/status
(retained: online, stale or offline).

Full description: /usr/share/doc/krx45d/README.md
)";
