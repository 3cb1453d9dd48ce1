// The simulated meter krx45d-meter as a child process of a test, with its
// event log for checking the order of what happened on the line.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

class MeterProcess {
public:
    // Starts the meter on a pty mapped as COM9 in configDir's ports folder
    // and waits until it is ready.
    MeterProcess(const std::filesystem::path& configDir, const std::filesystem::path& logPath,
                 const std::vector<std::string>& arguments);
    ~MeterProcess();
    MeterProcess(const MeterProcess&) = delete;
    MeterProcess& operator=(const MeterProcess&) = delete;

    bool Ready() const { return ready_; }
    // Sends a command line and waits until the log shows echo.
    bool Command(const std::string& command, const std::string& echo);
    std::vector<std::string> Log() const;
    // Waits, up to a bound that only a fault reaches, until count log lines start with prefix.
    bool WaitFor(const std::string& prefix, std::size_t count,
                 std::chrono::milliseconds bound = std::chrono::seconds(5)) const;
    std::size_t Count(const std::string& prefix) const;

private:
    std::filesystem::path log_;
    pid_t pid_ = -1;
    int input_ = -1;
    bool ready_ = false;
};
