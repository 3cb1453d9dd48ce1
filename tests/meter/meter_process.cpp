/*
 * Starts the simulated meter, steers it through a pipe to its standard input and follows it
 * through its event log. Log reads the whole file anew on each call, Count picks lines by prefix,
 * and WaitFor repeats Count until enough have come. If the pipe, the fork or the wait for the
 * ready line fails, ready_ stays false, so check Ready first.
 */
#include "meter_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

MeterProcess::MeterProcess(const std::filesystem::path& configDir, const std::filesystem::path& logPath,
                           const std::vector<std::string>& arguments)
    : log_(logPath)
{
    std::vector<std::string> line = {KRX45D_METER, "--port", "COM9", "--log", logPath.string()};
    line.insert(line.end(), arguments.begin(), arguments.end());
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return;
    pid_ = fork();
    if (pid_ == 0) {
        dup2(pipeFds[0], STDIN_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        setenv("XDG_CONFIG_HOME", configDir.c_str(), 1);
        std::vector<char*> argv;
        for (std::string& word : line)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(pipeFds[0]);
    input_ = pipeFds[1];
    ready_ = pid_ > 0 && WaitFor("ready ", 1);
}

MeterProcess::~MeterProcess()
{
    if (input_ >= 0)
        close(input_);
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        // Blocks until the meter has ended, so none outlives its test.
        waitpid(pid_, nullptr, 0);
    }
}

bool MeterProcess::Command(const std::string& command, const std::string& echo)
{
    // Counted before the command is sent: with two such lines already logged, only a third one is
    // taken as the answer.
    const std::size_t before = Count(echo);
    const std::string line = command + "\n";
    return write(input_, line.data(), line.size()) == static_cast<ssize_t>(line.size()) && WaitFor(echo, before + 1);
}

std::vector<std::string> MeterProcess::Log() const
{
    std::vector<std::string> lines;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::size_t MeterProcess::Count(const std::string& prefix) const
{
    std::size_t count = 0;
    for (const std::string& line : Log())
        count += line.rfind(prefix, 0) == 0 ? 1 : 0;
    return count;
}

bool MeterProcess::WaitFor(const std::string& prefix, std::size_t count, std::chrono::milliseconds bound) const
{
    const auto end = std::chrono::steady_clock::now() + bound;
    while (Count(prefix) < count) {
        // Checked after counting, so the log is read at least once however short the bound.
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
