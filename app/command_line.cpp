// The command line: help, version and the reading log.
#include "app/CommandLine.h"

#include <string_view>

namespace {

const char UsageLine[] = "usage: krx45d [--log FILE] | --help | --version";

// One entry per option; `valueName` is null for an option without a value.
struct TOption {
    std::string_view name;
    const char* valueName;
    void (*apply)(TCommandLine& line, const char* value);
};

const TOption Options[] = {
    {"--help", nullptr, [](TCommandLine& line, const char*) { line.action = TCommandLine::caHelp; }},
    {"--version", nullptr, [](TCommandLine& line, const char*) { line.action = TCommandLine::caVersion; }},
    {"--log", "FILE",
     [](TCommandLine& line, const char* file) {
         line.logReadings = true;
         line.logPath = file;
     }},
};

const TOption* FindOption(std::string_view name) {
    for (const TOption& option : Options)
        if (option.name == name)
            return &option;
    return nullptr;
}

void Misused(TCommandLine& line, const AnsiString& what) {
    line.action = TCommandLine::caMisused;
    line.mistake = "krx45d: " + what + "; " + UsageLine;
}

}  // namespace

TCommandLine ParseCommandLine(int argc, const char* const* argv) {
    TCommandLine line;
    for (int i = 1; i < argc && line.action == TCommandLine::caRun; ++i) {
        const std::string_view argument = argv[i];
        const TOption* option = FindOption(argument);
        if (option == nullptr)
            Misused(line,
                    (argument.starts_with('-') ? "unknown option " : "unexpected argument ") + AnsiString(argument));
        else if (option->valueName == nullptr)
            option->apply(line, nullptr);
        else if (i + 1 < argc)
            option->apply(line, argv[++i]);
        else
            Misused(line, AnsiString(option->name) + " needs " + option->valueName);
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
Line settings: 8 data bits, no parity, 1 stop bit at the rate of Init.ini;
the meter answers as station 10.

Full description: /usr/share/doc/krx45d/README.md.gz
)";
