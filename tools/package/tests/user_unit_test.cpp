// The units as the package ships them, the user's and the monitor's system
// unit: systemd's own check passes, the readout is not started again after
// a mistake in its options (status 2), and systemd reads the hardening as
// applied.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "MqttBroker.h"
#include "ScratchFolder.h"
#include "TextFile.h"

namespace fs = std::filesystem;

namespace {

const fs::path Package = KRX45D_PACKAGE_DIR;
const char* const Units[] = {"krx45d@.service", "krx45d-logrotate.service", "krx45d-logrotate.timer",
                             "krx45d-monitor.service"};
// The system unit, in a folder of its own as it has the user unit's name.
const char* const SystemUnit = "system/krx45d-monitor.service";

// The unit's text naming the programs just built where the package names
// their installed paths.
std::string WithBuiltPrograms(std::string text) {
    const std::pair<std::string, std::string> programs[] = {{"/usr/bin/krx45d ", KRX45D_PROGRAM " "},
                                                            {"/usr/bin/krx45d-monitor ", KRX45D_MONITOR " "}};
    for (const auto& [installed, built] : programs)
        for (std::size_t at; (at = text.find(installed)) != std::string::npos;)
            text.replace(at, installed.size(), built);
    return text;
}

struct Outcome {
    int status = -1;
    std::string output;
};

// Runs a command to its end in the folder with a runtime folder of the
// user's own, as a user's systemd has one.
Outcome RunSystemd(const ScratchFolder& scratch, const fs::path& folder, const std::vector<std::string>& command) {
    fs::create_directories(scratch.Path() / "runtime");
    fs::permissions(scratch.Path() / "runtime", fs::perms::owner_all);
    ChildStart start;
    start.command = command;
    start.workingDirectory = folder;
    start.setEnvironment["XDG_RUNTIME_DIR"] = (scratch.Path() / "runtime").string();
    start.standardOutput = scratch.Path() / "output";
    const pid_t child = StartChild(start);
    int status = 0;
    Outcome outcome;
    if (waitpid(child, &status, 0) == child && WIFEXITED(status))
        outcome.status = WEXITSTATUS(status);
    outcome.output = FileText(start.standardOutput);
    return outcome;
}

// The units in folders of the test's, the user's and the system's, the
// readout's instance "hall" among them, naming the programs just built.
class UserUnitTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(units_);
        fs::create_directories(systemUnits_);
        for (const char* unit : Units)
            std::ofstream(units_ / (std::string(unit) == "krx45d@.service" ? "krx45d@hall.service" : unit))
                << WithBuiltPrograms(FileText(Package / unit));
        std::ofstream(systemUnits_ / fs::path(SystemUnit).filename())
            << WithBuiltPrograms(FileText(Package / SystemUnit));
    }

    ScratchFolder scratch_{"krx45d-unit"};
    const fs::path units_ = scratch_.Path() / "units";
    const fs::path systemUnits_ = scratch_.Path() / "system";
};

// A unit and the manager it is for.
struct UnitOf {
    const char* manager;
    const char* unit;
};

// A [Service] setting's values, each line's in turn.
std::vector<std::string> Setting(const std::string& unit, const std::string& name) {
    std::istringstream lines(unit);
    std::vector<std::string> values;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(name + "=", 0) == 0)
            values.push_back(line.substr(name.size() + 1));
    return values;
}

TEST_F(UserUnitTest, SystemdFindsNoFault) {
    const Outcome user = RunSystemd(scratch_, units_,
                                    {"systemd-analyze", "--user", "verify", "--man=no", "krx45d@hall.service",
                                     "krx45d-logrotate.service", "krx45d-logrotate.timer", "krx45d-monitor.service"});
    EXPECT_EQ(user.status, 0) << user.output;
    EXPECT_EQ(user.output, "");
    const Outcome system = RunSystemd(scratch_, systemUnits_,
                                      {"systemd-analyze", "--system", "verify", "--man=no", "krx45d-monitor.service"});
    EXPECT_EQ(system.status, 0) << system.output;
    EXPECT_EQ(system.output, "");
}

// Restarted after a crash, never after a mistake in its options: the program
// ends with status 2 for those, and again each time it is started.
TEST_F(UserUnitTest, AMistakeIsNotStartedAgain) {
    const std::string unit = FileText(Package / "krx45d@.service");
    EXPECT_EQ(Setting(unit, "Restart"), std::vector<std::string>{"on-failure"});
    EXPECT_EQ(Setting(unit, "RestartPreventExitStatus"), std::vector<std::string>{"2"});

    EXPECT_EQ(RunToEnd({KRX45D_PROGRAM, "--no-window", "--mqtt-every", "60"}), 2);
}

// systemd-analyze security reads the settings as systemd applies them: each
// of these counts as taken.
TEST_F(UserUnitTest, HardeningIsApplied) {
    for (const auto& [manager, unit] :
         {UnitOf{"--user", "krx45d@hall.service"}, UnitOf{"--user", "krx45d-logrotate.service"},
          UnitOf{"--user", "krx45d-monitor.service"}, UnitOf{"--system", "krx45d-monitor.service"}}) {
        SCOPED_TRACE(std::string(manager) + " " + unit);
        const Outcome outcome =
            RunSystemd(scratch_, std::string(manager) == "--user" ? units_ : systemUnits_,
                       {"systemd-analyze", manager, "security", "--offline=yes", "--no-pager", unit});
        for (const std::string check :
             {"NoNewPrivileges=", "LockPersonality=", "SystemCallArchitectures=", "RestrictAddressFamilies=~AF_PACKET",
              "RestrictAddressFamilies=~AF_NETLINK", "RestrictAddressFamilies=~…",
              "MemoryDenyWriteExecute=", "RestrictNamespaces=~user", "RestrictRealtime=", "RestrictSUIDSGID=",
              "KeyringMode=", "SystemCallFilter=~@privileged", "SystemCallFilter=~@debug", "SystemCallFilter=~@mount",
              "SystemCallFilter=~@module", "SystemCallFilter=~@raw-io"}) {
            std::istringstream lines(outcome.output);
            bool taken = false;
            for (std::string line; std::getline(lines, line);)
                taken = taken || line.find("✓ " + check + " ") != std::string::npos;
            EXPECT_TRUE(taken) << check << " in\n" << outcome.output;
        }
    }
}

}  // namespace
