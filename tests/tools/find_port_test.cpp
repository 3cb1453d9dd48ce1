/*
 * Runs the find-port script under bash against scratch folders and checks its exit code, its
 * output and the state of the ports entry. One suite links COM9 to a missing path, a plain file or
 * a pseudo-terminal and expects a matching finding with the link unchanged. The other passes bad
 * arguments and expects the usage text. Both wait for the script to exit before reading its
 * output, so the text is complete.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "PseudoTerminal.h"
#include "ScratchFolder.h"

namespace fs = std::filesystem;

namespace {

enum class Target { Missing, PlainFile, Terminal };

struct EntryCase {
    const char* name;
    Target target;
    const char* finding;  // what the script says about the target
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name rather than its
// raw bytes.
void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }

// tools/find-port.sh COM9 against a ports folder that holds the user's own
// COM9 link: it says what it found, picks the user's port and leaves the
// link as it was.
class FindPortTest : public ::testing::TestWithParam<EntryCase> {
protected:
    // Returns the path the COM9 link will point to, creating what stands there except for Missing,
    // where the link is left dangling.
    fs::path MakeTarget(Target target) {
        switch (target) {
        case Target::Missing: return root_ / "ttyUSB-unplugged";
        // The temporary stream closes at the end of its statement, so the text is on disk before
        // the path is returned.
        case Target::PlainFile: std::ofstream(root_ / "not-a-device") << "text"; return root_ / "not-a-device";
        case Target::Terminal: terminal_ = std::make_unique<PseudoTerminal>(); return terminal_->SlavePath();
        }
        return {};
    }

    // Members are initialised in the order declared: root_ needs scratch_, and configHome_ and
    // entry_ build on root_ in turn, so this order must stay.
    ScratchFolder scratch_{"krx45d-find-port"};
    const fs::path root_ = scratch_.Path();
    const fs::path configHome_ = root_ / "config";
    const fs::path entry_ = configHome_ / "krx45d" / "ports" / "COM9";
    // Held by the fixture so that the terminal outlives MakeTarget and is still there when the
    // script tries to open it.
    std::unique_ptr<PseudoTerminal> terminal_;
};

TEST_P(FindPortTest, SaysWhatTheEntryIsAndKeepsIt) {
    const fs::path target = MakeTarget(GetParam().target);
    fs::create_directories(entry_.parent_path());
    fs::create_symlink(target, entry_);

    ChildProcess script({"bash", KRX45D_FIND_PORT, "COM9"}, configHome_, root_ / "output");
    const std::optional<int> exitCode = script.WaitForExit();
    const std::string output = script.Output();

    EXPECT_EQ(exitCode, 0) << output;
    EXPECT_NE(output.find("COM9 is " + entry_.string() + ", a link to " + target.string()), std::string::npos)
        << output;
    EXPECT_NE(output.find(GetParam().finding), std::string::npos) << output;
    // An assertion, not an expectation, since read_symlink below throws when the entry is no link.
    ASSERT_TRUE(fs::is_symlink(entry_));
    EXPECT_EQ(fs::read_symlink(entry_), target);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, FindPortTest,
    ::testing::Values(EntryCase{"LinkToAnUnpluggedAdapter", Target::Missing, "which does not open: it does not exist"},
                      EntryCase{"LinkToAPlainFile", Target::PlainFile,
                                "which does not open: it is no character device"},
                      EntryCase{"LinkToATerminal", Target::Terminal, "which opens: the program polls it"}),
    [](const ::testing::TestParamInfo<EntryCase>& info) { return std::string(info.param.name); });

struct ArgumentCase {
    const char* name;
    std::vector<std::string> arguments;
};

void PrintTo(const ArgumentCase& c, std::ostream* os) { *os << c.name; }

class FindPortArgumentTest : public ::testing::TestWithParam<ArgumentCase> {
protected:
    ScratchFolder scratch_{"krx45d-find-port"};
};

// Anything but one of the program's ports COM1 ... COM16 is refused with the
// usage before any device is looked at.
TEST_P(FindPortArgumentTest, RefusesWhatIsNoPortOfTheProgram) {
    std::vector<std::string> command{"bash", KRX45D_FIND_PORT};
    command.insert(command.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    ChildProcess script(command, scratch_.Path() / "config", scratch_.Path() / "output");
    const std::optional<int> exitCode = script.WaitForExit();
    const std::string output = script.Output();
    EXPECT_EQ(exitCode, 2) << output;
    EXPECT_NE(output.find("usage: find-port.sh COMn, n from 1 to 16\n"), std::string::npos) << output;
    EXPECT_EQ(output.find("/dev/"), std::string::npos) << output;
}

// COM0 and COM17 lie just outside the range 1 to 16. COM09 would be in range as a number, but its
// spelling with a leading zero is refused.
INSTANTIATE_TEST_SUITE_P(Arguments, FindPortArgumentTest,
                         ::testing::Values(ArgumentCase{"None", {}}, ArgumentCase{"DeviceName", {"ttyUSB0"}},
                                           ArgumentCase{"PortZero", {"COM0"}}, ArgumentCase{"PortSeventeen", {"COM17"}},
                                           ArgumentCase{"LeadingZero", {"COM09"}},
                                           ArgumentCase{"TwoPorts", {"COM1", "COM2"}}),
                         [](const ::testing::TestParamInfo<ArgumentCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
