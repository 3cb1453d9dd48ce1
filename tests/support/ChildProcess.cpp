#include "ChildProcess.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "Polling.h"

namespace {

// How long a child is given to end on a signal it may catch; one that has not
// ended by then would hold the test until its time limit, without a word.
constexpr int StopBoundMs = 10000;

void RedirectOrExit(const std::filesystem::path& file, int descriptor) {
    if (file.empty())
        return;
    const int opened = open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (opened < 0 || dup2(opened, descriptor) < 0)
        _exit(127);
}

// From here on the child may only call what is safe after fork; on any
// failure it ends with 127, which its parent sees as the exit code.
[[noreturn]] void BecomeChild(const ChildStart& start, pid_t parent, std::vector<char*>& argv) {
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have died before the line above took effect.
    if (getppid() != parent)
        _exit(127);
    if (!start.workingDirectory.empty() && chdir(start.workingDirectory.c_str()) != 0)
        _exit(127);
    if (start.standardInput >= 0 && dup2(start.standardInput, STDIN_FILENO) < 0)
        _exit(127);
    if (start.standardOutputDescriptor >= 0 && dup2(start.standardOutputDescriptor, STDOUT_FILENO) < 0)
        _exit(127);
    RedirectOrExit(start.standardOutput, STDOUT_FILENO);
    RedirectOrExit(start.standardError, STDERR_FILENO);
    for (const std::string& name : start.unsetEnvironment)
        unsetenv(name.c_str());
    for (const auto& [name, value] : start.setEnvironment)
        setenv(name.c_str(), value.c_str(), 1);
    if (start.user && (setgroups(0, nullptr) != 0 || setgid(start.user->second) != 0 || setuid(start.user->first) != 0))
        _exit(127);
    execvp(argv[0], argv.data());
    _exit(127);
}

}  // namespace

pid_t StartChild(const ChildStart& start) {
    std::vector<std::string> words = start.command;
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0)
        BecomeChild(start, parent, argv);
    // Also here, so that the group exists before the parent signals it.
    setpgid(child, child);
    return child;
}

namespace {

// Ended and not yet reaped: the reaping is left to wait4, for the usage.
bool HasEnded(pid_t child) {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == child;
}

}  // namespace

rusage StopChild(pid_t child, int signal) {
    kill(-child, signal);
    if (signal != SIGKILL && !WaitUntil([child] { return HasEnded(child); }, StopBoundMs)) {
        std::fprintf(stderr, "process %d did not end on signal %d within %d ms; killed\n", static_cast<int>(child),
                     signal, StopBoundMs);
        kill(-child, SIGKILL);
    }
    rusage usage{};
    wait4(child, nullptr, 0, &usage);
    return usage;
}

ChildProcess::ChildProcess(ChildStart start) : output_(start.standardOutput) {
    const int input = open("/dev/null", O_RDONLY);
    start.standardInput = input;
    if (start.standardError.empty())
        start.standardError = start.standardOutput;
    pid_ = StartChild(start);
    close(input);
}

namespace {

ChildStart WithConfigHome(const std::vector<std::string>& command, const std::filesystem::path& configHome,
                          const std::filesystem::path& outputFile) {
    ChildStart start;
    start.command = command;
    start.setEnvironment["XDG_CONFIG_HOME"] = configHome.string();
    start.standardOutput = outputFile;
    return start;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& command, const std::filesystem::path& configHome,
                           const std::filesystem::path& outputFile)
    : ChildProcess(WithConfigHome(command, configHome, outputFile)) {}

ChildProcess::~ChildProcess() {
    if (pid_ > 0 && !status_)
        StopChild(pid_, SIGKILL);
}

std::optional<int> ChildProcess::WaitForExit(std::chrono::milliseconds bound) {
    WaitUntil(
        [&] {
            int status = 0;
            if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_)
                status_ = status;
            return status_.has_value();
        },
        static_cast<int>(bound.count()));
    if (!status_ || !WIFEXITED(*status_))
        return std::nullopt;
    return WEXITSTATUS(*status_);
}

void ChildProcess::Terminate() { Signal(SIGTERM); }

void ChildProcess::Signal(int signal) {
    if (pid_ > 0 && !status_)
        kill(pid_, signal);
}

std::string ChildProcess::Output() const {
    std::ifstream in(output_);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::optional<std::string> WaitForLine(const std::filesystem::path& file, const std::string& prefix) {
    std::optional<std::string> found;
    WaitUntil(
        [&] {
            std::ifstream in(file);
            for (std::string line; std::getline(in, line);)
                if (line.rfind(prefix, 0) == 0) {
                    found = line;
                    return true;
                }
            return false;
        },
        10000);
    return found;
}
