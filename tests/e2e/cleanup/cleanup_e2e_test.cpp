// A whole-program test binary killed with -9 in the middle of a test: the
// program, Xvfb and the simulated meter it started must all go with it.
// Every process of the run carries a mark in its environment, so that the
// test finds them wherever the kernel has moved them.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "ChildProcess.h"
#include "Polling.h"
#include "ScratchFolder.h"
#include "SimulatedMeter.h"

namespace {

namespace fs = std::filesystem;

// Live processes whose environment holds the mark, by pid, with their names
// as /proc/PID/comm gives them.
std::map<pid_t, std::string> MarkedProcesses(const std::string& mark) {
    std::map<pid_t, std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream environ(entry.path() / "environ", std::ios::binary);
        const std::string environment{std::istreambuf_iterator<char>(environ), std::istreambuf_iterator<char>()};
        if (environment.find(mark) == std::string::npos)
            continue;
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        // A process that has ended but is not yet reaped holds nothing.
        std::ifstream stat(entry.path() / "stat");
        const std::string state{std::istreambuf_iterator<char>(stat), std::istreambuf_iterator<char>()};
        if (state.find(") Z") == std::string::npos)
            names.emplace(std::stoi(pid), name);
    }
    return names;
}

TEST(ChildProcesses, AWholeProgramTestBinaryKilledWithMinus9LeavesNoProcessBehind) {
    ScratchFolder scratch("krx45d-e2e-cleanup");
    const std::string markName = "KRX45D_CLEANUP_MARK";
    const std::string markValue = scratch.Path().filename().string();
    const std::string mark = markName + "=" + markValue;
    ChildStart start;
    // A test long enough to be killed in the middle.
    start.command = {WHOLE_PROGRAM_TESTS, "--gtest_filter=WholeProgramTest.ShowsEachReplyAsTheReadoutRulesSay"};
    start.setEnvironment = {{markName, markValue}, {"TMPDIR", scratch.Path().string()}};
    // Nothing left behind may hold the test's output open.
    start.standardOutput = "/dev/null";
    start.standardError = "/dev/null";
    const pid_t binary = StartChild(start);

    const auto started = [&] {
        std::multiset<std::string> names;
        for (const auto& [pid, name] : MarkedProcesses(mark))
            names.insert(name);
        return names.count("Xvfb") == 1 && names.count("krx45d") == 1 && names.count("krx45d-meter") == 1;
    };
    const bool allRunning = WaitUntil(started, 30000);
    kill(binary, SIGKILL);
    int status = 0;
    waitpid(binary, &status, 0);
    ASSERT_TRUE(allRunning) << "the test binary never had the program, Xvfb and the meter running";
    ASSERT_TRUE(WIFSIGNALED(status)) << "the test binary ended before it was killed";

    EXPECT_TRUE(WaitUntil([&] { return MarkedProcesses(mark).empty(); }, 10000))
        << "left behind: " << ::testing::PrintToString(MarkedProcesses(mark));
    // What a fault left behind goes now, so that it cannot outlive this test.
    for (const auto& [pid, name] : MarkedProcesses(mark))
        kill(pid, SIGKILL);
}

}  // namespace
