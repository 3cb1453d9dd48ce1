// The user units as the package ships them: systemd's own check passes, the
// readout is not started again after a mistake in its options (status 2),
// and systemd reads the hardening as applied.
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
const char* const Units[] = {"krx45d@.service", "krx45d-logrotate.service", "krx45d-logrotate.timer"};

struct Outcome {
    int status = -1;
    std::string output;
};

// Runs a command to its end with a runtime folder of the user's own, as a
// user's systemd has one.
Outcome RunSystemd(const ScratchFolder& scratch, const std::vector<std::string>& command) {
    fs::create_directories(scratch.Path() / "runtime");
    fs::permissions(scratch.Path() / "runtime", fs::perms::owner_all);
    ChildStart start;
    start.command = command;
    start.workingDirectory = scratch.Path() / "units";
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

// The units in a folder of the test's, the readout's instance "hall" among
// them, naming the program just built where the package names its installed
// path.
class UserUnitTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(units_);
        for (const char* unit : Units) {
            std::string text = FileText(Package / unit);
            for (std::size_t at; (at = text.find("/usr/bin/krx45d ")) != std::string::npos;)
                text.replace(at, std::string("/usr/bin/krx45d").size(), KRX45D_PROGRAM);
            std::ofstream(units_ / (std::string(unit) == "krx45d@.service" ? "krx45d@hall.service" : unit)) << text;
        }
    }

    ScratchFolder scratch_{"krx45d-unit"};
    const fs::path units_ = scratch_.Path() / "units";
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
    const Outcome outcome =
        RunSystemd(scratch_, {"systemd-analyze", "--user", "verify", "--man=no", "krx45d@hall.service",
                              "krx45d-logrotate.service", "krx45d-logrotate.timer"});
    EXPECT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_EQ(outcome.output, "");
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
    for (const char* unit : {"krx45d@hall.service", "krx45d-logrotate.service"}) {
        SCOPED_TRACE(unit);
        const Outcome outcome =
            RunSystemd(scratch_, {"systemd-analyze", "--user", "security", "--offline=yes", "--no-pager", unit});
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
