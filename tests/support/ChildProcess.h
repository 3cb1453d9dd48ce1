// Every process a test starts (the program, Xvfb, a window manager, the
// simulated meter, xdotool) starts here: in a process group of its own, so
// that it can be stopped with everything it started, and with the kernel told
// to kill it when the test that started it dies, even by kill -9.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct ChildStart {
    // The program first; a name without a slash is looked up on PATH.
    std::vector<std::string> command;
    // Empty: the test's own.
    std::filesystem::path workingDirectory;
    std::map<std::string, std::string> setEnvironment;
    std::vector<std::string> unsetEnvironment;
    // A descriptor that becomes the child's standard input; -1 keeps the test's.
    int standardInput = -1;
    // A descriptor that becomes the child's standard output (a pipe's write
    // end, say); -1 leaves it to standardOutput.
    int standardOutputDescriptor = -1;
    // Files that take the child's standard output and error ("/dev/null" to
    // drop them); empty keeps the test's.
    std::filesystem::path standardOutput;
    std::filesystem::path standardError;
    // Runs the child as this user and group instead of the test's.
    std::optional<std::pair<uid_t, gid_t>> user;
};

// The child's pid, which is also its process group; throws when fork fails.
pid_t StartChild(const ChildStart& start);
// Sends the signal to the child's whole group, then reaps the child; returns
// the child's resource use, for the benchmarks. A child still there ten
// seconds after a signal it may catch is killed, and named on standard error.
rusage StopChild(pid_t child, int signal);

// A child that the test runs to its end: stopped with everything it started
// when the object goes, unless it has ended by then.
class ChildProcess {
public:
    // With standard input from /dev/null, and what it writes to this output
    // file (its output and error when the start names no error file).
    explicit ChildProcess(ChildStart start);
    // The command with its own XDG_CONFIG_HOME, output and error into one file.
    ChildProcess(const std::vector<std::string>& command, const std::filesystem::path& configHome,
                 const std::filesystem::path& outputFile);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The exit code once the program has ended, up to a bound that only a
    // fault reaches; nullopt when it is still running or ended by a signal.
    std::optional<int> WaitForExit(std::chrono::milliseconds bound = std::chrono::seconds(10));
    void Terminate();
    // Sends the signal to the child alone, while it runs.
    void Signal(int signal);
    // What it wrote to its output file so far.
    std::string Output() const;

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::filesystem::path output_;
};

// Waits, up to a bound that only a fault reaches, until a line of file starts
// with prefix, and returns that line.
std::optional<std::string> WaitForLine(const std::filesystem::path& file, const std::string& prefix);
