#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "ScratchFolder.h"

namespace fs = std::filesystem;

namespace {

struct LaunchResult {
    int status = -1;
    std::string output;
};

// The launcher in libexec/krx45d/ and a stand-in bin/krx45d that reports where
// it was started, laid out as the package installs them.
class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(root_ / "bin");
        fs::create_directories(launcher_.parent_path());
        fs::copy_file(KRX45D_LAUNCHER, launcher_);
        std::ofstream(root_ / "bin" / "krx45d") << "#!/bin/sh\necho \"started in $(pwd -P)\"\n";
        fs::permissions(root_ / "bin" / "krx45d", fs::perms::owner_all);
    }

    // Runs the launcher from root_ with only HOME, PATH and the given
    // XDG_CONFIG_HOME (none when empty) in its environment.
    LaunchResult Launch(const fs::path& home, const std::string& configHome) {
        std::string command = "cd '" + root_.string() + "' && env -i PATH=/usr/bin:/bin HOME='" + home.string() + "'";
        if (!configHome.empty())
            command += " XDG_CONFIG_HOME='" + configHome + "'";
        command += " '" + launcher_.string() + "' 2>&1";
        LaunchResult result;
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr)
            return result;
        std::array<char, 256> buffer{};
        while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr)
            result.output += buffer.data();
        result.status = pclose(pipe);
        return result;
    }

    ScratchFolder scratch_{"krx45d-launch"};
    const fs::path root_ = scratch_.Path();
    const fs::path launcher_ = root_ / "libexec" / "krx45d" / "krx45d-launch";
};

struct FolderCase {
    const char* name;
    const char* configHome;  // relative to the test's root when it does not begin with '/'
    bool absolute;
    const char* expectedFolder;  // relative to the test's root
};

void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

class LauncherFolderTest : public LauncherTest, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(LauncherFolderTest, MakesTheUsersFolderAndStartsTheProgramThere) {
    const FolderCase& folderCase = GetParam();
    const std::string configHome =
        folderCase.absolute ? (root_ / folderCase.configHome).string() : folderCase.configHome;
    const LaunchResult result = Launch(root_ / "home", configHome);
    const fs::path expected = root_ / folderCase.expectedFolder;
    ASSERT_TRUE(fs::is_directory(expected)) << result.output;
    EXPECT_EQ(result.output, "started in " + fs::canonical(expected).string() + "\n");
    EXPECT_TRUE(WIFEXITED(result.status) && WEXITSTATUS(result.status) == 0);
}

INSTANTIATE_TEST_SUITE_P(ConfigHomes, LauncherFolderTest,
                         ::testing::Values(FolderCase{"HomeConfig", "", false, "home/.config/krx45d"},
                                           FolderCase{"ConfigHome", "config", true, "config/krx45d"},
                                           FolderCase{"RelativeConfigHomeIgnored", "config", false,
                                                      "home/.config/krx45d"}),
                         [](const ::testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

TEST_F(LauncherTest, AFolderThatCannotBeMadeEndsTheLaunchWithoutTheProgram) {
    std::ofstream(root_ / "plain-file") << "not a folder";
    const LaunchResult result = Launch(root_ / "plain-file" / "home", "");
    EXPECT_TRUE(WIFEXITED(result.status) && WEXITSTATUS(result.status) != 0);
    EXPECT_EQ(result.output.find("started in"), std::string::npos) << result.output;
}

}  // namespace
