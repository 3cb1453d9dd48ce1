// The monitor under test, started and watched from outside.
#include "MonitorProgram.h"

#include <fstream>
#include <sstream>

#include "Polling.h"
#include "TextFile.h"

namespace {

// Starts the monitor as a child process on a configuration written to disk, and learns what it
// does only from the files it leaves: its reading log and its standard error. The waiting methods
// read the whole file again at each try until a condition holds or this bound, in milliseconds,
// has passed. The two free functions at the end serve runs that are expected to stop by themselves
// and return the exit code with the error text.
constexpr int StateBoundMs = 15000;

std::string WithLog(const std::filesystem::path& logPath, const std::string& config) {
    return "[log]\npath = " + logPath.string() + "\n" + config;
}

// The temporary stream is closed at the end of the statement, so the text is in the file before a
// child is started or signalled.
void WriteText(const std::filesystem::path& path, const std::string& text) { std::ofstream(path) << text; }

}  // namespace

std::vector<LogLine> LogLinesIn(const std::filesystem::path& log) {
    std::vector<LogLine> lines;
    for (const std::string& text : Lines(FileText(log))) {
        std::istringstream fields(text);
        LogLine line;
        std::string reading;
        // The first three commas split the line and the rest is the meter's name. A line with
        // fewer fields or an empty name is dropped, and the header is turned away before
        // std::stoi, which throws on text that is no number.
        if (std::getline(fields, line.time, ',') && std::getline(fields, line.level, ',') &&
            std::getline(fields, reading, ',') && std::getline(fields, line.meter) && line.time != "time") {
            line.reading = std::stoi(reading);
            lines.push_back(line);
        }
    }
    return lines;
}

std::vector<int> ReadingsIn(const std::filesystem::path& log, const std::string& meter) {
    std::vector<int> readings;
    for (const LogLine& line : LogLinesIn(log))
        if (line.meter == meter)
            readings.push_back(line.reading);
    return readings;
}

MonitorProgram::MonitorProgram(const std::filesystem::path& folder, const std::string& config,
                               const std::map<std::string, std::string>& environment)
    : config_(folder / "site.ini"), logPath_(folder / "readings.csv"), errors_(folder / "monitor.err") {
    // The file has to be there before the child starts, since its path is the child's only
    // argument.
    WriteText(config_, WithLog(logPath_, config));
    ChildStart start;
    start.command = {KRX45D_MONITOR, config_.string()};
    start.setEnvironment = environment;
    start.standardOutput = folder / "monitor.out";
    start.standardError = errors_;
    program_ = std::make_unique<ChildProcess>(start);
}

// This only replaces the file; a running monitor takes it up when the test sends SIGHUP.
void MonitorProgram::Rewrite(const std::string& config) const { WriteText(config_, WithLog(logPath_, config)); }

std::string MonitorProgram::Errors() const { return FileText(errors_); }

bool MonitorProgram::WaitForReadingsIn(const std::filesystem::path& log, const std::string& meter, std::size_t count,
                                       std::size_t since) const {
    // The total is compared, not the growth: with since 12 and count 3 it waits for 15 readings.
    return WaitUntil([&] { return ReadingsIn(log, meter).size() >= since + count; }, StateBoundMs);
}

bool MonitorProgram::WaitForError(const std::string& text) const {
    // The text is sought in everything written since the start, so a message from earlier in the
    // test satisfies the wait at once.
    return WaitUntil([&] { return Errors().find(text) != std::string::npos; }, StateBoundMs);
}

std::pair<std::optional<int>, std::string> RunMonitorOn(const std::filesystem::path& folder,
                                                        const std::filesystem::path& config) {
    const std::filesystem::path errors = folder / "bad.err";
    ChildStart start;
    start.command = {KRX45D_MONITOR, config.string()};
    start.standardOutput = folder / "bad.out";
    start.standardError = errors;
    ChildProcess monitor(start);
    // The exit is awaited before the errors are read, so that the text is complete.
    const std::optional<int> code = monitor.WaitForExit();
    return {code, FileText(errors)};
}

std::pair<std::optional<int>, std::string> RunMonitorToEnd(const std::filesystem::path& folder,
                                                           const std::string& configText) {
    // The text goes in as it is, without a [log] section, so line numbers in the errors are those
    // of configText.
    WriteText(folder / "bad.ini", configText);
    return RunMonitorOn(folder, folder / "bad.ini");
}
