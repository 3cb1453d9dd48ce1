/*
 * Turns the command line into a MeterOptions, or into nothing after a message on standard error.
 * TakeOptions walks the words once, tries each option as a flag, then offers it with the following
 * word to the takers for the line, a station and the program. Station options go to the last
 * station in the list, so their order matters. CompleteStations runs after the walk, when the list
 * is final. The names of the gateway modes are translated here too, in both directions.
 */
#include "meter_options.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <sstream>

// A raw string, printed by --help as it stands: line breaks and indentation here are those of the
// output. Ranges and option names are repeated from the parsing code below, so a change there
// needs one here.
const char* const MeterUsage = R"(Usage: krx45d-meter [options]

A simulated KRX45D sound level meter: a Modbus RTU slave (station 10 by
default) whose input registers 0 to 2 answer Read Input Registers; register 1
holds the sound level in tenths of a decibel. Several stations can share its
line, each with its own values and fault.

It serves a pseudo-terminal that it maps as a COM port in the ports folder
$XDG_CONFIG_HOME/krx45d/ports (~/.config/krx45d/ports when unset), so that the
readout finds it as that port; the entry is removed on exit. An entry that is
there already, such as a link to the user's own adapter, is left as it is and
the meter ends with a message, unless --take-over is given.

On 127.0.0.1 it can also listen as a gateway to its line: --gateway carries
the RTU frames as they are (a transparent gateway), --modbus-tcp speaks Modbus
TCP, the unit id naming the station. With either of them the serial side runs
only when --port or --device is given too.

The line:
  --port COMn         ports-folder entry to create (default COM9)
  --take-over         replace an existing link entry while the meter runs and
                      put it back on exit
  --device PATH       serve a real serial device instead of a pseudo-terminal
  --baud N            rate of a real device, and the first rate of the
                      pseudo-terminal (default 19200); on a pseudo-terminal
                      the program's rate always wins, so a wrong rate is not
                      simulated: the meter answers at any rate
  --line              the line takes its time: each byte needs its start,
                      data, parity and stop bits at the rate the program set
                      on its side of the pseudo-terminal, one way and back,
                      and a reply starts once the request has ended
  --latency MS        bytes towards the program wait for the adapter's next
                      latency tick, held up to MS ms (USB adapters: 16)
  --noise PERCENT     that share of the bytes towards the program gets one
                      bit flipped (replies and echoes)
  --replug-every MS   close and re-create the pseudo-terminal every MS ms

The stations: each --station starts the next one; the options below it, up
to the next --station, are that station's (those before the first --station
too). Without --station there is one, station 10.
  --station N         station address, 1 ... 247
  --values A,B,...    register 1 values, one per reply, in turn and repeated
                      (default: a lifelike level, a quiet room near 40 dB
                      with bursts of speech and noise up to about 90 dB)
  --seed N            seed of the lifelike level (default 1 for the first
                      station, one more for each further one)
  --late MS           answer MS milliseconds late
  --partial N         send only the first N bytes of each reply
  --extra N           send N zero bytes after each reply
  --exception CODE    answer with a Modbus exception of that code
  --silent            never answer
  --badcrc            answer with a wrong CRC (Modbus TCP has no CRC: its
                      replies go out whole)
  --other-station N   answer as station N (with a right CRC)
  --echo              send the request back before each reply, as a
                      two-wire RS-485 adapter does (not on Modbus TCP)

The gateway, on 127.0.0.1 (port 0: one the system picks, named in the log):
  --gateway PORT      RTU frames over TCP as they are
  --modbus-tcp PORT   Modbus TCP
  --gateway-mode normal|reset|mute|down
                      what the listeners do: pass requests on (normal), reset
                      a connection that sends one (reset), accept and never
                      answer (mute), or take no connections at all (down)

The program:
  --log FILE          write one line per event, flushed at once:
                        ready PORT SLAVE | listen gateway|modbus-tcp PORT |
                        request HEX.. | echo HEX.. | reply HEX.. |
                        mbap-request HEX.. | mbap-reply HEX.. |
                        noise HEX.. (the bytes as they arrived, when noise
                        changed them) | no reply station S |
                        ignored HEX.. (for no station of the line) |
                        accept|close|reset gateway|modbus-tcp |
                        swallow HEX.. | gateway MODE | mode MODE [station S] |
                        value N [station S] | simulate [station S] |
                        replug SLAVE | error TEXT
  --while-pid PID     end once process PID has ended (checked twice a second)
  --help              show this text
  --version           show the version

Standard input, one command per line:
  N                   register 1 holds N from now on (0 ... 65535)
  simulate            back to the lifelike level
  mode normal|silent|late MS|partial N|extra N|exception CODE|badcrc|
       other-station N|echo
  station S COMMAND   one of the three above for station S; without it they
                      are for the first station
  gateway normal|reset|mute|down
                      the gateway's mode from now on
  replug              close and re-create the pseudo-terminal
  quit                end
)";

namespace {

// The whole text has to be the number: reading "12" reaches the end of the stream, while "12x"
// stops before the x and fails the eof test. Empty text, a negative number and one too large for
// an int are refused as well. value may be overwritten even then, so callers must give up on
// false.
bool ParseNumber(const std::string& text, int& value) {
    std::istringstream in(text);
    return static_cast<bool>(in >> value) && in.eof() && value >= 0;
}

// "400,650" gives 400 and 650, that is 40.0 and 65.0 dB in turn. An empty item between commas
// fails in ParseNumber, and an empty text leaves the list empty, which is refused too. The list is
// cleared first, so a repeated --values replaces the earlier one.
bool ParseValues(const std::string& text, std::vector<int>& values) {
    std::istringstream in(text);
    std::string item;
    values.clear();
    while (std::getline(in, item, ',')) {
        int value = 0;
        // 65535 is the most that a 16-bit register can hold.
        if (!ParseNumber(item, value) || value > 65535)
            return false;
        values.push_back(value);
    }
    return !values.empty();
}

bool ParseListenPort(const std::string& text, std::optional<int>& port) {
    int number = 0;
    if (!ParseNumber(text, number) || number > 65535)
        return false;
    // Set on success alone: an empty optional means that no listener was asked for, while 0 is a
    // real request for a port that the system picks.
    port = number;
    return true;
}

// The station the options that follow belong to: the last one begun.
StationOptions& CurrentStation(MeterOptions& options) {
    // Made on demand, so that station options given before the first --station have a place to go.
    // The reference points into the vector and does not outlive the next emplace_back, so it is
    // fetched afresh for each use.
    if (options.stations.empty())
        options.stations.emplace_back();
    return options.stations.back();
}

// A --station after the first begins another station; the first names the
// one the options before it went to.
bool BeginStation(MeterOptions& options, const std::string& argument, bool& stationNamed) {
    int address = 0;
    if (!ParseNumber(argument, address) || address < 1 || address > 247)
        return false;
    // With "--values 400 --station 11 --station 12", --values has already made an entry; the first
    // --station finds stationNamed false and gives that entry address 11, and the second appends a
    // new one for 12.
    if (stationNamed)
        options.stations.emplace_back();
    stationNamed = true;
    CurrentStation(options).address = address;
    return true;
}

// Options whose argument, or whose name alone, is a fault of the reply mode.
bool SetMode(MeterOptions& options, const std::string& name, const std::string& argument) {
    // Dropping the two dashes gives the text that ParseReplyMode knows: "--late" with "300"
    // becomes "late 300". An empty argument leaves "late", which is refused for want of an amount.
    const std::optional<ReplyMode> mode = ParseReplyMode(name.substr(2) + (argument.empty() ? "" : " " + argument));
    // A station holds one mode, so the last fault option wins: "--late 300 --silent" ends up
    // silent.
    if (mode)
        CurrentStation(options).mode = *mode;
    return mode.has_value();
}

// The two lists follow takesAmount in the mode table of meter_mode.cpp; a new mode needs its
// option in the matching list. TakeFlag asks without an argument and TakeStationArgument with one,
// so a flag such as --echo does not swallow the next word.
bool IsModeOption(const std::string& name, bool withArgument) {
    static const std::array<const char*, 3> flags = {"--silent", "--badcrc", "--echo"};
    static const std::array<const char*, 5> withAmount = {"--late", "--partial", "--extra", "--exception",
                                                          "--other-station"};
    const auto named = [&](const char* option) { return name == option; };
    return withArgument ? std::any_of(withAmount.begin(), withAmount.end(), named)
                        : std::any_of(flags.begin(), flags.end(), named);
}

// The options that stand alone; false when name is none of them.
bool TakeFlag(MeterOptions& options, const std::string& name) {
    // --help and --version just set their field and the walk goes on, so a wrong option after them
    // still makes the whole parse fail.
    if (name == "--help")
        options.help = true;
    else if (name == "--version")
        options.version = true;
    else if (name == "--take-over")
        options.takeOver = true;
    else if (name == "--line")
        options.line.paced = true;
    else if (IsModeOption(name, false))
        return SetMode(options, name, "");
    else
        return false;
    return true;
}

// The options of the line and its gateway; nullopt when name is none of them.
std::optional<bool> TakeLineArgument(MeterOptions& options, const std::string& name, const std::string& argument) {
    if (name == "--port") {
        options.port = argument;
        // Kept apart from the name, because "--port COM9" asks for the same entry as the default
        // and could not be told from it otherwise.
        options.portGiven = true;
        return true;
    }
    if (name == "--device") {
        options.device = argument;
        return true;
    }
    // A rate of 0 is refused, whereas 0 passes for --latency below, where LineModel takes it as no
    // delay.
    if (name == "--baud")
        return ParseNumber(argument, options.baud) && options.baud > 0;
    if (name == "--replug-every")
        return ParseNumber(argument, options.replugEveryMs);
    if (name == "--latency")
        return ParseNumber(argument, options.line.latencyMs);
    // LineModel draws 0 to 99 and flips a bit when the draw is below this number, so 0 spares each
    // byte and 100 hits each one.
    if (name == "--noise")
        return ParseNumber(argument, options.line.noisePercent) && options.line.noisePercent <= 100;
    if (name == "--gateway")
        return ParseListenPort(argument, options.gatewayPort);
    if (name == "--modbus-tcp")
        return ParseListenPort(argument, options.modbusTcpPort);
    if (name == "--gateway-mode") {
        const std::optional<GatewayMode> mode = ParseGatewayMode(argument);
        // An unknown name leaves the mode as it was; the false returned next ends the parse.
        options.gatewayMode = mode.value_or(options.gatewayMode);
        return mode.has_value();
    }
    // nullopt lets TakeArgument try the next group, whereas false means that the name was known
    // and its argument did not fit.
    return std::nullopt;
}

// The options of one station; nullopt when name is none of them.
std::optional<bool> TakeStationArgument(MeterOptions& options, const std::string& name, const std::string& argument,
                                        bool& stationNamed) {
    if (name == "--station")
        return BeginStation(options, argument, stationNamed);
    if (name == "--values")
        return ParseValues(argument, CurrentStation(options).values);
    if (name == "--seed") {
        int seed = 0;
        if (!ParseNumber(argument, seed))
            return false;
        // The field is an optional, so a given seed of 0 still counts as given when GiveSeeds
        // fills the gaps.
        CurrentStation(options).seed = static_cast<unsigned>(seed);
        return true;
    }
    if (IsModeOption(name, true))
        return SetMode(options, name, argument);
    return std::nullopt;
}

// The options of the program itself; nullopt when name is none of them.
std::optional<bool> TakeProgramArgument(MeterOptions& options, const std::string& name, const std::string& argument) {
    if (name == "--log") {
        options.logPath = argument;
        return true;
    }
    // 0 has to be refused: the meter takes it as no process to watch.
    if (name == "--while-pid")
        return ParseNumber(argument, options.whilePid) && options.whilePid > 0;
    return std::nullopt;
}

// False when name is no option that takes an argument or the argument does not fit.
bool TakeArgument(MeterOptions& options, const std::string& name, const std::string& argument, bool& stationNamed) {
    std::optional<bool> taken = TakeLineArgument(options, name, argument);
    // The test asks whether the optional is empty, not whether it holds false: a bad argument is
    // an answer and must end the search here.
    if (!taken)
        taken = TakeStationArgument(options, name, argument, stationNamed);
    if (!taken)
        taken = TakeProgramArgument(options, name, argument);
    // A name that no group knows ends as false too, so the caller reports it like a bad argument.
    return taken.value_or(false);
}

// Each station has its own lifelike level: one seed more than the one before.
void GiveSeeds(std::vector<StationOptions>& stations) {
    unsigned seed = 1;
    for (StationOptions& station : stations) {
        if (!station.seed)
            station.seed = seed;
        // Counting goes on from a seed that was given: three stations of which the second has seed
        // 7 get 1, 7 and 8.
        seed = *station.seed + 1;
    }
}

// Compares each pair once; j starts after i so that no station is held against itself. Two
// stations at one address would both be meant by the same request.
bool HasTwice(const std::vector<StationOptions>& stations) {
    for (std::size_t i = 0; i < stations.size(); ++i)
        for (std::size_t j = i + 1; j < stations.size(); ++j)
            if (stations[i].address == stations[j].address)
                return true;
    return false;
}

// Each option in turn, with its argument where it takes one; false with a
// message on standard error at the first that does not fit.
bool TakeOptions(const std::vector<std::string>& words, MeterOptions& options) {
    // Lives across the whole walk, since a list with an entry does not tell whether a --station
    // named it or an earlier option made it.
    bool stationNamed = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& name = words[i];
        // Flags are tried before a second word is looked at: in "--line --port COM3" the first
        // stands alone and --port takes COM3.
        if (TakeFlag(options, name))
            continue;
        // The last word is no flag and nothing follows it; whether it is unknown or lacks its
        // value has not been looked up, hence the wording of the message.
        if (i + 1 >= words.size()) {
            std::fprintf(stderr, "krx45d-meter: %s: unknown option or missing value (see --help)\n", name.c_str());
            return false;
        }
        // Advancing i keeps the argument from being read as an option in the next round. It is
        // taken whatever it looks like, even when it starts with dashes.
        const std::string& argument = words[++i];
        if (!TakeArgument(options, name, argument, stationNamed)) {
            std::fprintf(stderr, "krx45d-meter: %s %s: not understood (see --help)\n", name.c_str(), argument.c_str());
            return false;
        }
    }
    return true;
}

// The line has at least the default station, no address twice, and a seed
// for each station's lifelike level.
bool CompleteStations(MeterOptions& options) {
    // Called for its effect: without any station option the list is still empty here, and this
    // adds the default station.
    CurrentStation(options);
    if (HasTwice(options.stations)) {
        std::fprintf(stderr, "krx45d-meter: a station is given twice\n");
        return false;
    }
    // Seeds come last because they depend on the final order of the stations and on the seeds
    // given among them.
    GiveSeeds(options.stations);
    return true;
}

}  // namespace

// argv + 1 leaves out the program's name. The stations are completed only when the words were all
// understood, so a failed parse prints one message, not two.
std::optional<MeterOptions> ParseMeterOptions(int argc, char** argv) {
    MeterOptions options;
    if (!TakeOptions(std::vector<std::string>(argv + 1, argv + argc), options) || !CompleteStations(options))
        return std::nullopt;
    return options;
}

namespace {

// Read in both directions, so that a mode is described with the same word that selects it.
constexpr std::array<std::pair<GatewayMode, const char*>, 4> GatewayModeNames = {{
    {GatewayMode::Normal, "normal"},
    {GatewayMode::Reset, "reset"},
    {GatewayMode::Mute, "mute"},
    {GatewayMode::Down, "down"},
}};

}  // namespace

// Serves --gateway-mode and the gateway command on standard input. The text must match a name
// exactly: "reset " with a trailing space gives nullopt.
std::optional<GatewayMode> ParseGatewayMode(const std::string& text) {
    for (const auto& [mode, name] : GatewayModeNames)
        if (text == name)
            return mode;
    return std::nullopt;
}

std::string DescribeGatewayMode(GatewayMode mode) {
    for (const auto& [each, name] : GatewayModeNames)
        if (each == mode)
            return name;
    // Reached when a mode has no entry in the table; a new mode needs one, or it would be
    // described as normal.
    return "normal";
}
