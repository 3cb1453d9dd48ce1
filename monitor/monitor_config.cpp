// The configuration file, read by libinih: every section and field is
// checked, and the first mistake ends the reading with its place.
#include "monitor/MonitorConfig.h"

#include <ini.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <map>

#include "publish/MqttTarget.h"
#include "records/ReadingRecord.h"

namespace {

// The bounds from here on are inclusive, since IntegerIn refuses only what lies below the low or
// above the high one.
constexpr int LowestRate = 50;
constexpr int HighestRate = 4000000;
// In milliseconds this is 24 hours, which still fits an int; the poller widens it to long long
// before it multiplies by 1000.
constexpr int LongestCycleMs = 86400000;
constexpr int LongestReplyWaitMs = 60000;

struct TFile {
    FILE* stream = nullptr;
    int lineNumber = 0;
    // The line of the latest section header.
    int sectionLine = 0;
};

// libinih reads line by line through this, so the handler knows where it is.
char* ReadCountingLines(char* text, int size, void* stream) {
    // The stream argument is the TFile that ReadMonitorConfig handed to ini_parse_stream, not a
    // bare FILE.
    auto* file = static_cast<TFile*>(stream);
    char* line = std::fgets(text, size, file->stream);
    if (line == nullptr)
        return nullptr;
    // Counted before the text goes back to libinih, so that while Handle works on this line,
    // lineNumber is already its number.
    ++file->lineNumber;
    // Leading blanks are skipped, so an indented header counts as well, while a '[' further along
    // a field or comment leaves sectionLine as it was.
    const std::size_t start = std::strspn(line, " \t");
    if (line[start] == '[')
        file->sectionLine = file->lineNumber;
    return line;
}

// An entry in fieldLines is also the proof that the file gave the field: CheckWhole looks here,
// because the value in the configuration may just be the default.
struct TSectionPlace {
    int lineNumber = 0;
    std::map<std::string, int> fieldLines;
};

// The state of one reading, handed to Handle as its user pointer. An empty error means that
// nothing has failed so far, and once it is set the content of config must not be used.
struct TReader {
    std::string path;
    TFile* file = nullptr;
    TMonitorConfig config;
    std::map<std::string, TSectionPlace> places;
    std::string error;

    // Keeps the first message and drops later ones. It returns false in either case, so a caller
    // can report and give up in one return statement.
    bool Fail(int lineNumber, const std::string& field, const std::string& reason) {
        // The line is raised to 1 for an empty file, where no line was counted: its missing meter
        // is reported at "path:1:".
        if (error.empty())
            error = path + ":" + std::to_string(std::max(1, lineNumber)) + ": " + field + ": " + reason;
        return false;
    }
    // For use while the file is being read. After that lineNumber stays at the last line, which is
    // why CheckWhole passes the places kept in TReader instead.
    bool Fail(const std::string& field, const std::string& reason) { return Fail(file->lineNumber, field, reason); }
};

// Takes the whole text or nothing: "12a" stops before the end, "+5" and " 5" do not begin with a
// digit or minus, and a number too large for int comes back as an error of from_chars. All of them
// give nullopt.
std::optional<int> Integer(const std::string& text) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

// Sets value only when the number is within low and high; otherwise the caller's default stays and
// the error is noted.
bool IntegerIn(TReader& reader, const std::string& field, const std::string& text, int low, int high, int& value) {
    const std::optional<int> number = Integer(text);
    if (!number || *number < low || *number > high)
        return reader.Fail(field, "\"" + text + "\" is not a whole number from " + std::to_string(low) + " to " +
                                      std::to_string(high));
    value = *number;
    return true;
}

// HOST:PORT after the scheme, HOST may be [v6].
bool HostAndPort(const std::string& rest, std::string& host, int& port) {
    // The last colon is the one before the port, because a v6 address has colons of its own:
    // "[::1]:502" splits into "[::1]" and "502".
    const std::size_t colon = rest.rfind(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    host = rest.substr(0, colon);
    if (host.front() == '[') {
        // Fewer than three characters would leave nothing between the brackets, as in "[]".
        if (host.size() < 3 || host.back() != ']')
            return false;
        host = host.substr(1, host.size() - 2);
    }
    // The host is searched after its outer brackets are gone, so a bracket found here is a stray
    // one, and a slash means that a path was given.
    const std::optional<int> number = Integer(rest.substr(colon + 1));
    if (!number || *number < 1 || *number > 65535 || host.find_first_of("/[]") != std::string::npos)
        return false;
    port = *number;
    return true;
}

bool ReadDevice(TReader& reader, TLineConfig& line, const std::string& value) {
    const std::pair<const char*, TLineKind> schemes[] = {{"tcp://", TLineKind::RtuOverTcp},
                                                         {"modbus-tcp://", TLineKind::ModbusTcp}};
    for (const auto& [scheme, kind] : schemes) {
        if (value.rfind(scheme, 0) != 0)
            continue;
        line.kind = kind;
        if (!HostAndPort(value.substr(std::strlen(scheme)), line.device, line.tcpPort))
            return reader.Fail("device", "\"" + value + "\" is not " + scheme + "HOST:PORT");
        return true;
    }
    if (value.find("://") != std::string::npos)
        return reader.Fail("device", "\"" + value + "\": a gateway is tcp://HOST:PORT or modbus-tcp://HOST:PORT");
    if (value.empty())
        return reader.Fail("device", "empty; give COMn, a device path, tcp://HOST:PORT or modbus-tcp://HOST:PORT");
    line.kind = TLineKind::Serial;
    line.device = value;
    return true;
}

bool ReadLineField(TReader& reader, TLineConfig& line, const std::string& name, const std::string& value) {
    if (name == "device")
        return ReadDevice(reader, line, value);
    if (name == "rate")
        return IntegerIn(reader, name, value, LowestRate, HighestRate, line.rate);
    if (name == "reply_wait")
        return IntegerIn(reader, name, value, 1, LongestReplyWaitMs, line.replyWaitMs);
    return reader.Fail(name, "not a field of a line (device, rate, reply_wait)");
}

bool ReadMeterField(TReader& reader, TMeterConfig& meter, const std::string& name, const std::string& value) {
    if (name == "line") {
        meter.line = value;
        return true;
    }
    // The range also keeps the station within a byte, to which the poller casts it for the
    // request.
    if (name == "station")
        return IntegerIn(reader, name, value, 1, 247, meter.station);
    // A cycle of 0 is allowed: the poller then makes the meter due again at the moment its
    // transaction ends.
    if (name == "cycle")
        return IntegerIn(reader, name, value, 0, LongestCycleMs, meter.cycleMs);
    if (name == "log") {
        if (value.empty())
            return reader.Fail(name, "empty; give a file, or - for standard output");
        // The path goes into a map beside the meters and not into TMeterConfig. ApplyLines
        // compares only lines and meters, so a new log path alone does not restart a line.
        reader.config.meterLogPaths[meter.name] = value;
        return true;
    }
    return reader.Fail(name, "not a field of a meter (line, station, cycle, log)");
}

bool ReadMqttField(TReader& reader, TMqttConfig& mqtt, const std::string& name, const std::string& value) {
    // Parsed only to find a mistake while the line number is known. The result is dropped and the
    // text kept, from which TMqttSink::Create has the target made later.
    TMqttTarget target;
    std::string reason;
    if (name == "url") {
        if (!ParseMqttUrl(value, target, reason))
            return reader.Fail(name, "\"" + UrlForMessages(value) + "\": " + reason);
        mqtt.url = value;
    } else if (name == "node") {
        if (std::string why; !ValidTopicLevels(value, false, why))
            return reader.Fail(name, "the name " + why);
        mqtt.node = value;
    } else if (name == "password_file")
        mqtt.passwordFile = value;
    else if (name == "ca_file")
        mqtt.caFile = value;
    else if (name == "discovery") {
        // Off is stored as an empty prefix, which TMqttSink::Create turns back into its discovery
        // flag. As "yes" and "no" are compared first, neither can serve as a prefix.
        if (value == "no")
            mqtt.discoveryPrefix.clear();
        else if (value == "yes")
            mqtt.discoveryPrefix = DefaultDiscoveryPrefix;
        else if (std::string why; !ValidTopicLevels(value, true, why))
            return reader.Fail(name, "\"" + value + "\" is not yes, no or a topic prefix: the prefix " + why);
        else
            mqtt.discoveryPrefix = value;
    } else if (name == "every") {
        const std::optional<int> seconds = Integer(value);
        if (!seconds || !ValidIntervalSeconds(*seconds))
            return reader.Fail(name, "\"" + value +
                                         "\" is not a number of seconds that divides a day (such as 10, "
                                         "60, 900 or 3600)");
        mqtt.everySeconds = *seconds;
    } else
        return reader.Fail(name, "not a field of [mqtt] (url, node, password_file, ca_file, discovery, every)");
    return true;
}

// A section header comes to the handler with its first field only; the
// section is made then.
bool OpenSection(TReader& reader, const std::string& section) {
    // This runs for each field, not just the first. Without the early return a second field would
    // add another line or meter of the same name, or empty the [mqtt] settings read so far.
    if (reader.places.count(section) != 0)
        return true;
    // Takes the header's line, since lineNumber has already moved on to the first field below it.
    reader.places[section].lineNumber = reader.file->sectionLine;
    const std::size_t space = section.find(' ');
    const std::string kind = section.substr(0, space);
    const std::string name = space == std::string::npos ? "" : section.substr(space + 1);
    if (kind == "line" || kind == "meter") {
        if (!records::IsMeterName(name))
            return reader.Fail(
                reader.file->sectionLine, "[" + section + "]",
                "a " + kind +
                    "'s name is COMn or 1 to 32 letters, digits, - and _, not starting with - and not like COMn");
        if (kind == "line")
            reader.config.lines.emplace_back().name = name;
        else
            reader.config.meters.emplace_back().name = name;
        return true;
    }
    if (section == "log")
        return true;
    if (section == "mqtt") {
        reader.config.mqtt.emplace();
        return true;
    }
    return reader.Fail(reader.file->sectionLine, "[" + section + "]",
                       "not a section of this file ([line NAME], [meter NAME], [log], [mqtt])");
}

// Returns 1 to accept a field and 0 to refuse it, as libinih expects. Each refusal has first left
// its message in the reader through Fail.
int Handle(void* user, const char* sectionText, const char* nameText, const char* valueText) {
    auto& reader = *static_cast<TReader*>(user);
    // libinih may go on after a refusal, depending on how it was built; the fields that follow are
    // then passed over unread.
    if (!reader.error.empty())
        return 1;
    const std::string section = sectionText, name = nameText, value = valueText;
    if (section.empty())
        return reader.Fail(name, "a field before any section") ? 1 : 0;
    if (!OpenSection(reader, section))
        return 0;
    auto& fieldLines = reader.places[section].fieldLines;
    if (fieldLines.count(name) != 0)
        return reader.Fail(name, "given twice in [" + section + "]") ? 1 : 0;
    // Noted before the value is read, and needed by CheckWhole, which takes a field without an
    // entry here as missing.
    fieldLines[name] = reader.file->lineNumber;
    bool read = true;
    if (section.rfind("line ", 0) == 0)
        read = ReadLineField(reader, reader.config.lines.back(), name, value);
    else if (section.rfind("meter ", 0) == 0)
        read = ReadMeterField(reader, reader.config.meters.back(), name, value);
    else if (section == "mqtt")
        read = ReadMqttField(reader, *reader.config.mqtt, name, value);
    else if (name == "path")
        reader.config.logPath = value;
    else
        read = reader.Fail(name, "not a field of [log] (path)");
    return read ? 1 : 0;
}

// What no single field shows: missing fields and the links between sections.
bool CheckWhole(TReader& reader) {
    // The key is put together just as OpenSection took it apart, kind, space and name, so the
    // lookup finds the existing entry.
    const auto placeOf = [&](const std::string& section) -> const TSectionPlace& { return reader.places[section]; };
    std::map<std::string, std::map<int, std::string>> stationsOfLine;
    std::map<std::string, std::string> lineOfDevice;
    for (const TLineConfig& line : reader.config.lines) {
        const TSectionPlace& place = placeOf("line " + line.name);
        if (place.fieldLines.count("device") == 0)
            return reader.Fail(place.lineNumber, "device", "[line " + line.name + "] names no device");
        const std::string where = line.device + ":" + std::to_string(line.tcpPort);
        if (lineOfDevice.count(where) != 0)
            return reader.Fail(place.fieldLines.at("device"), "device",
                               "the device of [line " + lineOfDevice[where] + "] already");
        lineOfDevice[where] = line.name;
        // Makes an empty entry, so that the line is known to the meters below, whether or not
        // another meter has named it.
        stationsOfLine[line.name];
    }
    if (reader.config.meters.empty())
        return reader.Fail(reader.file->lineNumber, "meter", "the file names no [meter NAME]");
    for (const TMeterConfig& meter : reader.config.meters) {
        const TSectionPlace& place = placeOf("meter " + meter.name);
        for (const char* field : {"line", "station"})
            if (place.fieldLines.count(field) == 0)
                return reader.Fail(place.lineNumber, field, "[meter " + meter.name + "] has no " + field);
        const auto stations = stationsOfLine.find(meter.line);
        if (stations == stationsOfLine.end())
            return reader.Fail(place.fieldLines.at("line"), "line", "no [line " + meter.line + "] in the file");
        // Stations need to differ only within a line: station 1 may be on two lines, but not twice
        // on one.
        if (stations->second.count(meter.station) != 0)
            return reader.Fail(place.fieldLines.at("station"), "station",
                               "station " + std::to_string(meter.station) + " of line " + meter.line + " is [meter " +
                                   stations->second[meter.station] + "] already");
        stations->second[meter.station] = meter.name;
    }
    const auto mqtt = reader.places.find("mqtt");
    if (mqtt != reader.places.end() && mqtt->second.fieldLines.count("url") == 0)
        return reader.Fail(mqtt->second.lineNumber, "url", "[mqtt] names no broker");
    return true;
}

}  // namespace

// Gives a complete, checked configuration or nullopt with error set, never a part of one. On
// SIGHUP main relies on this to go on with the configuration it has.
std::optional<TMonitorConfig> ReadMonitorConfig(const std::string& path, std::string& error) {
    TFile file;
    file.stream = std::fopen(path.c_str(), "re");
    if (file.stream == nullptr) {
        error = path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    TReader reader;
    reader.path = path;
    reader.file = &file;
    const int syntaxError = ini_parse_stream(ReadCountingLines, &file, Handle, &reader);
    // fgets returns null at the end and on a failure alike. Only ferror, asked before the stream
    // is closed, keeps a file cut short by a read error from passing as whole.
    const bool readError = std::ferror(file.stream) != 0;
    std::fclose(file.stream);
    if (readError) {
        error = path + ": " + std::strerror(EIO);
        return std::nullopt;
    }
    // A positive result is the line of the first failure, which may be a refusal by Handle. That
    // one has its own message, so only a failure without any is called a syntax error.
    if (reader.error.empty() && syntaxError > 0)
        reader.Fail(syntaxError, "syntax", "not [SECTION], FIELD = VALUE, a comment or empty");
    // The result can be ignored, as a failure also sets reader.error, tested next.
    if (reader.error.empty())
        CheckWhole(reader);
    if (!reader.error.empty()) {
        error = reader.error;
        return std::nullopt;
    }
    return std::move(reader.config);
}

// Keeps the order of the file, and ApplyLines compares the whole vector with that of the running
// poller: swapping two meters of a line is enough to restart it. A line without meters gives an
// empty vector, and no poller is started for it.
std::vector<TMeterConfig> MetersOf(const TMonitorConfig& config, const std::string& line) {
    std::vector<TMeterConfig> meters;
    for (const TMeterConfig& meter : config.meters)
        if (meter.line == line)
            meters.push_back(meter);
    return meters;
}

// The meter's own path goes before the common one of [log], which is returned as it is, even when
// empty.
std::string LogPathOf(const TMonitorConfig& config, const std::string& meter) {
    const auto own = config.meterLogPaths.find(meter);
    return own != config.meterLogPaths.end() ? own->second : config.logPath;
}
