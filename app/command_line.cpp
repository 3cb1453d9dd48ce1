// The command line: help, version, the reading log, publishing and the run
// without a window.
#include "app/CommandLine.h"

#include <charconv>
#include <string_view>

#include "publish/MqttTarget.h"

namespace {

// Goes at the end of every mistake message, so it stays on one line with no newline of its own. It
// is kept by hand, as is UsageText: a new entry in Options shows up in neither until it is added
// there.
const char UsageLine[] =
    "usage: krx45d [--log FILE] [--mqtt URL [--mqtt-node NAME] [--mqtt-password-file FILE] [--mqtt-cafile FILE] "
    "[--mqtt-discovery[=PREFIX]] [--mqtt-every SECONDS]] [--no-window] | --help | --version";

// Leaving caRun is what stops the loop in ParseCommandLine, so the first mistake is the one
// reported. Values stored before it stay in the line, but main returns before it uses them.
void Misused(TCommandLine& line, const AnsiString& what) {
    line.action = TCommandLine::caMisused;
    line.mistake = "krx45d: " + what + "; " + UsageLine;
}

// One entry per option; `valueName` is null for an option without a value.
struct TOption {
    // Compared with the whole argument, except where valueName is empty: then it is a prefix and
    // includes the "=".
    std::string_view name;
    // Three cases: null takes no value, "" takes the rest of the same argument, and any other text
    // takes the next argument and is the word shown when that is missing.
    const char* valueName;
    // A plain function pointer, so the handlers capture nothing and work only through the line.
    // The value is null for an option without one.
    void (*apply)(TCommandLine& line, const char* value);
};

const TOption Options[] = {
    {"--help", nullptr, [](TCommandLine& line, const char*) { line.action = TCommandLine::caHelp; }},
    {"--version", nullptr, [](TCommandLine& line, const char*) { line.action = TCommandLine::caVersion; }},
    {"--log", "FILE",
     [](TCommandLine& line, const char* file) {
         // Only --log refuses a repeat; for the other options with a value the last one given
         // wins.
         if (line.logReadings)
             Misused(line, "--log given twice");
         // Kept apart from the path, so that even an empty FILE counts as a request for the log.
         line.logReadings = true;
         line.logPath = file;
     }},
    {"--mqtt", "URL", [](TCommandLine& line, const char* url) { line.mqttUrl = url; }},
    {"--mqtt-node", "NAME", [](TCommandLine& line, const char* name) { line.mqttNode = name; }},
    {"--mqtt-password-file", "FILE", [](TCommandLine& line, const char* file) { line.mqttPasswordFile = file; }},
    {"--mqtt-cafile", "FILE", [](TCommandLine& line, const char* file) { line.mqttCaFile = file; }},
    {"--mqtt-discovery", nullptr, [](TCommandLine& line, const char*) { line.mqttDiscovery = true; }},
    {"--mqtt-every", "SECONDS",
     [](TCommandLine& line, const char* seconds) {
         const std::string_view text = seconds;
         // from_chars stops at the first character that is no digit, so "60s" yields 60 with end
         // at the "s"; comparing end with the text's end refuses it. "abc" sets error and leaves
         // mqttEvery as it was.
         const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), line.mqttEvery);
         if (error != std::errc() || end != text.data() + text.size() || !ValidIntervalSeconds(line.mqttEvery))
             Misused(line, "--mqtt-every needs seconds that divide a day (such as 10, 60, 900 or 3600), not \"" +
                               AnsiString(text) + "\"");
     }},
    {"--mqtt-discovery=", "",
     [](TCommandLine& line, const char* prefix) {
         line.mqttDiscovery = true;
         line.mqttDiscoveryPrefix = prefix;
     }},
    {"--no-window", nullptr, [](TCommandLine& line, const char*) { line.noWindow = true; }},
};

// An option with its value after "=" (valueName "") matches by its start.
const TOption* FindOption(std::string_view argument) {
    // The null test must come before the dereference. "--mqtt-discovery=ha" fails the whole
    // comparison with "--mqtt-discovery" and matches the "=" entry by its start, so the order of
    // the two does not matter.
    for (const TOption& option : Options)
        if (option.valueName != nullptr && *option.valueName == '\0' ? argument.starts_with(option.name)
                                                                     : option.name == argument)
            return &option;
    return nullptr;
}

// The options that only mean something with --mqtt.
bool MqttOptionWithoutUrl(const TCommandLine& line) {
    // The discovery prefix is not tested, because it holds its default even when no option was
    // given.
    return line.mqttUrl.empty() && (!line.mqttNode.empty() || !line.mqttPasswordFile.empty() ||
                                    !line.mqttCaFile.empty() || line.mqttDiscovery || line.mqttEvery > 0);
}

}  // namespace

TCommandLine ParseCommandLine(int argc, const char* const* argv) {
    TCommandLine line;
    // Set before the loop, so that a prefix given after "=" replaces it.
    line.mqttDiscoveryPrefix = DefaultDiscoveryPrefix;
    // Ends at the first argument that settles the action: "--help --bogus" is help, "--bogus
    // --help" a mistake.
    for (int i = 1; i < argc && line.action == TCommandLine::caRun; ++i) {
        const std::string_view argument = argv[i];
        const TOption* option = FindOption(argument);
        // The null test on valueName has to precede the look at its first character. A separate
        // value is taken whatever it looks like: "--log --help" logs to a file named "--help".
        if (option == nullptr)
            Misused(line,
                    (argument.starts_with('-') ? "unknown option " : "unexpected argument ") + AnsiString(argument));
        else if (option->valueName == nullptr)
            option->apply(line, nullptr);
        else if (*option->valueName == '\0')
            option->apply(line, argv[i] + option->name.size());
        else if (i + 1 < argc)
            option->apply(line, argv[++i]);
        else
            Misused(line, AnsiString(option->name) + " needs " + option->valueName);
    }
    // Checked only after the loop, since --mqtt may follow the options that depend on it, and only
    // for a run, so that help or an earlier mistake stands.
    if (line.action == TCommandLine::caRun && MqttOptionWithoutUrl(line))
        Misused(line, "the --mqtt-... options need --mqtt URL");
    return line;
}

// The extern declaration in the header lets other units link to this const array, which would
// otherwise be local to this one.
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
  --mqtt-node NAME           the node in the topics (default: host name
                             and the start of /etc/machine-id)
  --mqtt-password-file FILE  the broker password: the first line of FILE
  --mqtt-cafile FILE         verify an mqtts:// broker against the CAs in
                             FILE instead of the system's (TLS only)
  --mqtt-discovery[=PREFIX]  announce the meter to Home Assistant under
                             PREFIX (default homeassistant)
  --mqtt-every SECONDS       instead of each reading, publish per interval
                             of the clock (SECONDS divides a day): Leq,
                             Lmax, Lmin, readings and coverage, as
                             krx45d-report gives them from the log
  --no-window  run without a display (a computer without a screen):
               messages go to standard error; ends on SIGTERM,
               SIGINT or SIGHUP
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

Topics: PREFIX/NODE/COMn/reading (JSON, each reading once), with
--mqtt-every PREFIX/NODE/COMn/interval instead, and PREFIX/NODE/COMn/status
(retained: online while the meter answers with readings, in range or not;
stale once none came for the stale time; offline at the end).

The reference: man krx45d
)";
