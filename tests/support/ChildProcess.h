// Every process a test starts (the program, Xvfb, a window manager, the
// simulated meter, xdotool) starts here: in a process group of its own, so
// that it can be stopped with everything it started, and with the kernel told
// to kill it when the test that started it dies, even by kill -9.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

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
// the child's resource use, for the benchmarks.
rusage StopChild(pid_t child, int signal);
