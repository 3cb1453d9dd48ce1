#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ScratchFolder.h"

namespace fs = std::filesystem;

namespace {

struct LaunchResult {
    // The raw status from pclose, to be read with the wait macros. The -1 of a launch that never
    // began does not count as an exit, so EndedWith is false for it.
    int status = -1;
    std::string output;
};

// Single quotes keep the shell from splitting or expanding the text, which must not hold a single
// quote itself.
std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// The launcher as the package makes it, naming a stand-in program that
// reports the folder it was started in and its arguments, one in brackets
// each.
class LauncherTest : public ::testing::Test {
protected:
    // Runs the launcher, by `launcher` from root_, with only HOME, PATH and
    // the given XDG_CONFIG_HOME (none when empty) in its environment.
    LaunchResult Launch(const fs::path& home, const std::string& configHome,
                        const std::vector<std::string>& arguments = {}, const fs::path& launcher = KRX45D_LAUNCHER) {
        std::string command =
            "cd " + Quoted(root_.string()) + " && env -i PATH=/usr/bin:/bin HOME=" + Quoted(home.string());
        // Left out instead of set to nothing, so that an empty configHome tests the variable being
        // unset.
        if (!configHome.empty())
            command += " XDG_CONFIG_HOME=" + Quoted(configHome);
        command += " " + Quoted(launcher.string());
        for (const std::string& argument : arguments)
            command += " " + Quoted(argument);
        // What the launcher writes to standard error joins the output, so a failed test can show
        // it.
        command += " 2>&1";
        LaunchResult result;
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr)
            return result;
        std::array<char, 256> buffer{};
        // Reads to the end before pclose, so that the child can write everything. A line longer
        // than the buffer comes in pieces that are joined again here.
        while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr)
            result.output += buffer.data();
        result.status = pclose(pipe);
        return result;
    }

    ScratchFolder scratch_{"krx45d-launch"};
    // Declared after scratch_ because it is initialised from it.
    const fs::path root_ = scratch_.Path();
};

bool EndedWith(const LaunchResult& result, int status) {
    return WIFEXITED(result.status) && WEXITSTATUS(result.status) == status;
}

struct FolderCase {
    const char* name;
    const char* configHome;  // relative to the test's root when it does not begin with '/'
    // True puts the test's root before configHome; false hands it over as it stands, so "config"
    // reaches the launcher as a relative path.
    bool absolute;
    const char* expectedFolder;  // relative to the test's root
};

// GoogleTest calls this to show a case by its name instead of its bytes.
void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

class LauncherFolderTest : public LauncherTest, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(LauncherFolderTest, MakesTheUsersFolderAndStartsTheProgramThere) {
    const FolderCase& folderCase = GetParam();
    const std::string configHome =
        folderCase.absolute ? (root_ / folderCase.configHome).string() : folderCase.configHome;
    const LaunchResult result = Launch(root_ / "home", configHome);
    const fs::path expected = root_ / folderCase.expectedFolder;
    // Has to stop the test when the folder is missing, since fs::canonical throws on a path that
    // does not exist.
    ASSERT_TRUE(fs::is_directory(expected)) << result.output;
    EXPECT_EQ(result.output, "started in " + fs::canonical(expected).string() + "\n[]\n");
    EXPECT_TRUE(EndedWith(result, 0));
}

INSTANTIATE_TEST_SUITE_P(ConfigHomes, LauncherFolderTest,
                         ::testing::Values(FolderCase{"HomeConfig", "", false, "home/.config/krx45d"},
                                           FolderCase{"ConfigHome", "config", true, "config/krx45d"},
                                           FolderCase{"RelativeConfigHomeIgnored", "config", false,
                                                      "home/.config/krx45d"}),
                         [](const ::testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

TEST_F(LauncherTest, AFolderThatCannotBeMadeEndsTheLaunchWithoutTheProgram) {
    // A folder cannot be made beneath a plain file, whoever runs the test; a folder without write
    // permission would not stop root.
    std::ofstream(root_ / "plain-file") << "not a folder";
    const LaunchResult result = Launch(root_ / "plain-file" / "home", "");
    EXPECT_TRUE(WIFEXITED(result.status) && WEXITSTATUS(result.status) != 0);
    EXPECT_EQ(result.output.find("started in"), std::string::npos) << result.output;
}

TEST_F(LauncherTest, PassesItsArgumentsOnUnchanged) {
    // Each argument would show a missing quote in the launcher: the one with a space would become
    // two, the empty one would vanish, and the star would turn into file names.
    const LaunchResult result = Launch(root_ / "home", "", {"--log", "my readings.csv", "", "*"});
    EXPECT_EQ(result.output, "started in " + fs::canonical(root_ / "home/.config/krx45d").string() +
                                 "\n[--log][my readings.csv][][*]\n");
    EXPECT_TRUE(EndedWith(result, 0));
}

// Started by a path relative to the folder it was started in, which it
// leaves for the user's folder.
TEST_F(LauncherTest, StartedByARelativePathItStillFindsTheProgram) {
    // Relative to root_, because Launch changes to that folder before it starts the launcher.
    const fs::path relative = fs::relative(KRX45D_LAUNCHER, root_);
    ASSERT_TRUE(relative.is_relative());
    const LaunchResult result = Launch(root_ / "home", "", {"--version"}, relative);
    EXPECT_EQ(result.output, "started in " + fs::canonical(root_ / "home/.config/krx45d").string() + "\n[--version]\n");
    EXPECT_TRUE(EndedWith(result, 0));
}

}  // namespace
