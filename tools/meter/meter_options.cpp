#include "meter_options.h"

#include <cstdio>
#include <sstream>

const char* const MeterUsage = R"(Usage: krx45d-meter [options]

A simulated KRX45D sound level meter: a Modbus RTU slave (station 10 by
default) whose input registers 0 to 2 answer Read Input Registers; register 1
holds the sound level in tenths of a decibel.

It serves a pseudo-terminal that it maps as a COM port in the ports folder
$XDG_CONFIG_HOME/krx45d/ports (~/.config/krx45d/ports when unset), so that the
readout finds it as that port; the entry is removed on exit. An entry that is
there already, such as a link to the user's own adapter, is left as it is and
the meter ends with a message, unless --take-over is given.

Options:
  --port COMn         ports-folder entry to create (default COM9)
  --take-over         replace an existing link entry while the meter runs and
                      put it back on exit
  --device PATH       serve a real serial device instead of a pseudo-terminal
  --baud N            baud rate (default 19200)
  --station N         station address (default 10)
  --values A,B,...    register 1 values, one per reply, in turn and repeated
                      (default: a lifelike level, a quiet room near 40 dB
                      with bursts of speech and noise up to about 90 dB)
  --seed N            seed of the lifelike level (default 1)
  --late MS           answer MS milliseconds late
  --partial N         send only the first N bytes of each reply
  --extra N           send N zero bytes after each reply
  --exception CODE    answer with a Modbus exception of that code
  --silent            never answer
  --badcrc            answer with a wrong CRC
  --other-station N   answer as station N (with a right CRC)
  --echo              send the request back before each reply, as a
                      two-wire RS-485 adapter does
  --line              the line takes its time: each byte needs its start,
                      data, parity and stop bits at the rate the program set
                      on its side of the pseudo-terminal, one way and back,
                      and a reply starts once the request has ended
  --latency MS        bytes towards the program wait for the adapter's next
                      latency tick, held up to MS ms (USB adapters: 16)
  --noise PERCENT     that share of the bytes towards the program gets one
                      bit flipped (replies and echoes)
  --log FILE          write one line per event, flushed at once:
                        ready PORT SLAVE | request HEX.. | echo HEX.. |
                        reply HEX.. | noise HEX.. (the bytes as they
                        arrived, when noise changed them) | no reply |
                        ignored | mode MODE | value N | simulate |
                        replug SLAVE | error TEXT
  --replug-every MS   close and re-create the pseudo-terminal every MS ms
  --while-pid PID     end once process PID has ended (checked twice a second)
  --help              show this text
  --version           show the version

Standard input, one command per line:
  N                   register 1 holds N from now on (0 ... 65535)
  simulate            back to the lifelike level
  mode normal|silent|late MS|partial N|extra N|exception CODE|badcrc|
       other-station N|echo
  replug              close and re-create the pseudo-terminal
  quit                end
)";

namespace {

bool ParseNumber(const std::string& text, int& value) {
    std::istringstream in(text);
    return static_cast<bool>(in >> value) && in.eof() && value >= 0;
}

bool ParseValues(const std::string& text, std::vector<int>& values) {
    std::istringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        int value = 0;
        if (!ParseNumber(item, value) || value > 65535)
            return false;
        values.push_back(value);
    }
    return !values.empty();
}

// Options whose argument is a fault of the reply mode.
std::optional<ReplyMode> ModeOption(const std::string& name, const std::string& argument) {
    return ParseReplyMode(name.substr(2) + " " + argument);
}

}  // namespace

std::optional<MeterOptions> ParseMeterOptions(int argc, char** argv) {
    MeterOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--help") {
            options.help = true;
            continue;
        }
        if (name == "--version") {
            options.version = true;
            continue;
        }
        if (name == "--take-over") {
            options.takeOver = true;
            continue;
        }
        if (name == "--silent" || name == "--badcrc" || name == "--echo") {
            options.mode = *ParseReplyMode(name.substr(2));
            continue;
        }
        if (name == "--line") {
            options.line.paced = true;
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "krx45d-meter: %s: unknown option or missing value (see --help)\n", name.c_str());
            return std::nullopt;
        }
        const std::string argument = argv[++i];
        int number = 0;
        bool good = true;
        if (name == "--port")
            options.port = argument;
        else if (name == "--device")
            options.device = argument;
        else if (name == "--baud")
            good = ParseNumber(argument, options.baud) && options.baud > 0;
        else if (name == "--station")
            good = ParseNumber(argument, options.station) && options.station <= 247;
        else if (name == "--values")
            good = ParseValues(argument, options.values);
        else if (name == "--seed") {
            good = ParseNumber(argument, number);
            options.seed = static_cast<unsigned>(number);
        } else if (name == "--log")
            options.logPath = argument;
        else if (name == "--replug-every")
            good = ParseNumber(argument, options.replugEveryMs);
        else if (name == "--while-pid")
            good = ParseNumber(argument, options.whilePid) && options.whilePid > 0;
        else if (name == "--latency")
            good = ParseNumber(argument, options.line.latencyMs);
        else if (name == "--noise")
            good = ParseNumber(argument, options.line.noisePercent) && options.line.noisePercent <= 100;
        else if (name == "--late" || name == "--partial" || name == "--extra" || name == "--exception" ||
                 name == "--other-station") {
            const std::optional<ReplyMode> mode = ModeOption(name, argument);
            good = mode.has_value();
            if (mode)
                options.mode = *mode;
        } else
            good = false;
        if (!good) {
            std::fprintf(stderr, "krx45d-meter: %s %s: not understood (see --help)\n", name.c_str(), argument.c_str());
            return std::nullopt;
        }
    }
    return options;
}
