// krx45d-monitor as a child process of a test: its configuration written in
// a scratch folder, its standard error in a file, its reading log read back
// by meter name.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"

struct LogLine {
    std::string time;
    std::string level;
    int reading = 0;
    std::string meter;
};

// The readings of a log file, the header left out.
std::vector<LogLine> LogLinesIn(const std::filesystem::path& log);
// The readings of the meter in the log file.
std::vector<int> ReadingsIn(const std::filesystem::path& log, const std::string& meter);

class MonitorProgram {
public:
    // Writes the configuration to folder/site.ini, with a [log] section at
    // folder/readings.csv put first, and starts the monitor on it.
    MonitorProgram(const std::filesystem::path& folder, const std::string& config,
                   const std::map<std::string, std::string>& environment = {});
    MonitorProgram(const MonitorProgram&) = delete;
    MonitorProgram& operator=(const MonitorProgram&) = delete;

    void Signal(int signal) { program_->Signal(signal); }
    // The exit code once the program has ended, up to a bound only a fault
    // reaches; nullopt while it runs or when a signal ended it.
    std::optional<int> WaitForExit() { return program_->WaitForExit(); }
    // Writes a new configuration (with the log section) over the old one.
    void Rewrite(const std::string& config) const;

    std::string Errors() const;
    std::vector<LogLine> Log() const { return LogLinesIn(logPath_); }
    std::vector<int> ReadingsOf(const std::string& meter) const { return ReadingsIn(logPath_, meter); }
    // Waits until the meter has count more readings in the log (the [log]
    // one unless told) than it had at `since`, up to a bound only a fault
    // reaches.
    bool WaitForReadings(const std::string& meter, std::size_t count, std::size_t since = 0) const {
        return WaitForReadingsIn(logPath_, meter, count, since);
    }
    bool WaitForReadingsIn(const std::filesystem::path& log, const std::string& meter, std::size_t count,
                           std::size_t since = 0) const;
    // Waits until standard error holds a line containing text.
    bool WaitForError(const std::string& text) const;

    const std::filesystem::path& LogPath() const { return logPath_; }

private:
    std::filesystem::path config_;
    std::filesystem::path logPath_;
    std::filesystem::path errors_;
    std::unique_ptr<ChildProcess> program_;
};

// Runs the monitor on the configuration file to its end: exit code and
// standard error.
std::pair<std::optional<int>, std::string> RunMonitorOn(const std::filesystem::path& folder,
                                                        const std::filesystem::path& config);
// The same on the text written to folder/bad.ini.
std::pair<std::optional<int>, std::string> RunMonitorToEnd(const std::filesystem::path& folder,
                                                           const std::string& configText);
