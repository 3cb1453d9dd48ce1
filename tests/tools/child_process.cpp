/*
 * Starts a command through StartChild with /dev/null as its input, reaps it by polling and reads
 * its output back from the file. WaitForExit alone fills status_, and the destructor and Terminate
 * send a signal only while it is empty, because a reaped pid may already belong to another
 * process. WaitForLine needs no object and polls whatever file it is given.
 */
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "ChildProcess.h"

ChildProcess::ChildProcess(const std::vector<std::string>& command, const std::filesystem::path& configHome,
                           const std::filesystem::path& outputFile)
    : output_(outputFile) {
    const int input = open("/dev/null", O_RDONLY);
    ChildStart start;
    start.command = command;
    start.setEnvironment["XDG_CONFIG_HOME"] = configHome.string();
    start.standardInput = input;
    start.standardOutput = outputFile;
    start.standardError = outputFile;
    pid_ = StartChild(start);
    close(input);
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0 && !status_)
        StopChild(pid_, SIGKILL);
}

std::optional<int> ChildProcess::WaitForExit(std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!status_ && pid_ > 0) {
        int status = 0;
        // WNOHANG keeps this from blocking, so the deadline can be checked between polls. A reaped
        // child's status can't be fetched twice, which is why it is kept for later calls.
        if (waitpid(pid_, &status, WNOHANG) == pid_)
            status_ = status;
        else if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Death by a signal leaves a status but no exit code, so callers get the same nullopt as for a
    // time-out.
    if (!status_ || !WIFEXITED(*status_))
        return std::nullopt;
    return WEXITSTATUS(*status_);
}

void ChildProcess::Terminate() {
    if (pid_ > 0 && !status_)
        kill(pid_, SIGTERM);
}

std::string ChildProcess::Output() const {
    std::ifstream in(output_);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::optional<std::string> WaitForLine(const std::filesystem::path& file, const std::string& prefix) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind(prefix, 0) == 0)
                return line;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}
