// A program run by a test with its own XDG_CONFIG_HOME, its standard output
// and error going to a file; it starts as every child of a test does, and so
// dies with the test.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& command, const std::filesystem::path& configHome,
                 const std::filesystem::path& outputFile);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The exit code once the program has ended, up to a bound that only a
    // fault reaches; nullopt when it is still running or ended by a signal.
    std::optional<int> WaitForExit(std::chrono::milliseconds bound = std::chrono::seconds(10));
    void Terminate();
    std::string Output() const;

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::filesystem::path output_;
};

// Waits, up to a bound that only a fault reaches, until a line of file starts
// with prefix, and returns that line.
std::optional<std::string> WaitForLine(const std::filesystem::path& file, const std::string& prefix);
