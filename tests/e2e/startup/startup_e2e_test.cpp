/*
 * Runs the built program as a separate process and judges it from outside, by its windows and
 * pixels, its exit status and the files and text it leaves. ProgramTest goes through WholeProgram
 * and its X11Session: start, find the window, act on it, then wait for the exit.
 * CommandLineRunTest needs no X server and uses a plain ChildProcess whose two output streams are
 * read back from files. Both look for Init.ini in the working directory to tell whether a run got
 * as far as its settings.
 */
#include <gtest/gtest.h>

#include <QColor>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "Polling.h"
#include "PseudoTerminal.h"
#include "ScratchFolder.h"
#include "ScreenPlaces.h"
#include "WholeProgram.h"
#include "X11Session.h"
#include "app/CommandLine.h"

namespace {

// Handed to program_ and used again for the expected centred position, so screen and expectation
// change together.
constexpr int ScreenWidth = 1280;
constexpr int ScreenHeight = 1024;

// The program in an empty working directory, its COM9 leading to a
// pseudo-terminal on which no meter answers.
class ProgramTest : public ::testing::Test {
protected:
    // Runs ahead of each test body, so the mapping exists before the program starts.
    void SetUp() override { port_.MapPort(program_.ConfigHome(), "COM9"); }

    pid_t StartProgram() { return program_.Start(); }

    // Has to stay above session_, workDir_ and configHome_, which are initialised from it in order
    // of declaration.
    WholeProgram program_{{ScreenWidth, ScreenHeight}};
    e2e::X11Session& session_ = program_.Session();
    PseudoTerminal port_;
    std::filesystem::path workDir_ = program_.Work();
    std::filesystem::path configHome_ = program_.ConfigHome();
};

// The program run to its end for what it prints: no X server, no port.
class CommandLineRunTest : public ::testing::Test {
protected:
    struct Outcome {
        // Empty when there is no exit status to report, which compares unequal to any expected
        // number.
        std::optional<int> exitCode;
        std::string out;
        std::string err;
    };
    // Runs the program to its end with its output kept; `environment` is
    // added to the test's, with no display unless it names one.
    Outcome RunToEnd(const std::vector<std::string>& arguments,
                     const std::map<std::string, std::string>& environment = {}) {
        ChildStart start;
        start.command = {KRX45D_EXECUTABLE};
        start.command.insert(start.command.end(), arguments.begin(), arguments.end());
        start.workingDirectory = workDir_;
        start.setEnvironment = environment;
        // Set after the copy of environment, so the scratch folder wins over an entry of the same
        // name.
        start.setEnvironment["XDG_CONFIG_HOME"] = (root_.Path() / "config").string();
        // A test that names DISPLAY has it in both lists; its value reaches the program only if
        // the unsetting is done first.
        start.unsetEnvironment = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
        start.standardOutput = root_.Path() / "out";
        start.standardError = root_.Path() / "err";
        // A test may call this several times with the same two files; removing them keeps an
        // earlier run's text out of this outcome.
        std::filesystem::remove(start.standardOutput);
        std::filesystem::remove(start.standardError);
        ChildProcess program(start);
        Outcome outcome;
        // The files are read only after this wait, when the program has had its time to write
        // them.
        outcome.exitCode = program.WaitForExit(std::chrono::milliseconds(StateWaitMs));
        outcome.out = FileText(start.standardOutput);
        outcome.err = FileText(start.standardError);
        return outcome;
    }

    ScratchFolder root_{"krx45d-command-line"};
    std::filesystem::path workDir_ = root_.Path();
};

TEST_F(ProgramTest, OpensItsWindowCentredAndEndsWithAPressOnThePowerSymbol) {
    const pid_t program = StartProgram();
    const std::optional<e2e::WindowInfo> window = session_.FindWindow("Form_main", StateWaitMs);
    ASSERT_TRUE(window.has_value());
    EXPECT_EQ(window->width, InitialClientWidth);
    EXPECT_EQ(window->height, InitialClientHeight);
    // Half the space left over on each side: a window 400 wide would have to stand at (1280 - 400)
    // / 2 = 440.
    EXPECT_EQ(window->x, (ScreenWidth - InitialClientWidth) / 2);
    EXPECT_EQ(window->y, (ScreenHeight - InitialClientHeight) / 2);

    // The first paint: the flat grey background with the white caption on it.
    QImage shot;
    // The window can be found before it is painted. The result of the wait is not used: if the
    // colour never comes, the last shot is still saved and the checks below report its values.
    WaitUntil(
        [&] {
            shot = session_.Screenshot(*window);
            return QColor(shot.pixel(e2e::Background)) == QColor(37, 37, 37);
        },
        StateWaitMs);
    e2e::X11Session::SavePng(shot, std::filesystem::path(SCREENSHOT_DIR) / "startup.png");
    const QColor background(shot.pixel(e2e::Background));
    EXPECT_NEAR(background.red(), 37, 3);
    EXPECT_NEAR(background.green(), 37, 3);
    EXPECT_NEAR(background.blue(), 37, 3);
    bool captionDrawn = false;
    // One pixel with a lightness above 200 is enough; the background's own lightness is 37.
    for (int x = 16; x < 180; ++x)
        for (int y = 16; y < 36; ++y)
            captionDrawn = captionDrawn || QColor(shot.pixel(x, y)).lightness() > 200;
    EXPECT_TRUE(captionDrawn);
    EXPECT_TRUE(std::filesystem::exists(workDir_ / "Init.ini"));

    // PowerSymbolCentre is measured from the window's corner, while Click takes screen
    // coordinates.
    session_.Click(window->x + e2e::PowerSymbolCentre.x(), window->y + e2e::PowerSymbolCentre.y(),
                   e2e::MouseButton::Left);
    EXPECT_EQ(session_.WaitForExit(program, StateWaitMs), std::optional<int>(0));
    // The box of a failed start goes by this name, so none may be left behind.
    EXPECT_TRUE(session_.Windows("krx45d").empty());
}

// Started from ssh, su or a service there is no runtime folder: the toolkit's
// note about it stays off standard error, which holds only the program's
// own lines.
TEST_F(ProgramTest, WithoutARuntimeFolderStandardErrorStaysEmpty) {
    ChildStart start;
    start.unsetEnvironment = {"XDG_RUNTIME_DIR"};
    ASSERT_TRUE(program_.StartAndWaitForWindow({}, start));
    EXPECT_EQ(program_.EndWithPowerSymbol(), std::optional<int>(0));
    // Read after the exit, so that lines written while shutting down count too.
    EXPECT_EQ(program_.Errors(), "");
}

TEST_F(ProgramTest, TheWindowFollowsALeftDragOnTheBackground) {
    const pid_t program = StartProgram();
    const std::optional<e2e::WindowInfo> window = session_.FindWindow("Form_main", StateWaitMs);
    ASSERT_TRUE(window.has_value());
    const QPoint from(window->x + e2e::Background.x(), window->y + e2e::Background.y());
    // The two distances differ in size and sign, so swapped or mirrored axes would show: a window
    // at 440, 300 has to end at 320, 370.
    session_.Drag(from.x(), from.y(), from.x() - 120, from.y() + 70);
    // The window follows the pointer's steps as the program takes them.
    std::vector<e2e::WindowInfo> moved;
    WaitUntil(
        [&] {
            moved = session_.Windows("Form_main");
            return moved.size() == 1 && moved[0].x == window->x - 120 && moved[0].y == window->y + 70;
        },
        StateWaitMs);
    // Stops the test before moved[0] is read from an empty list.
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].x, window->x - 120);
    EXPECT_EQ(moved[0].y, window->y + 70);

    // Aims from the new position, because the symbol has moved with the window. The right button
    // has to end the program just as the left one does.
    session_.Click(moved[0].x + e2e::PowerSymbolCentre.x(), moved[0].y + e2e::PowerSymbolCentre.y(),
                   e2e::MouseButton::Right);
    EXPECT_EQ(session_.WaitForExit(program, StateWaitMs), std::optional<int>(0));
}

// Not even root can create files in /proc: start-up fails, the error is
// shown, and the run ends without a window and with status 1.
TEST_F(ProgramTest, ASettingsFileThatCannotBeCreatedEndsTheRunAfterAnErrorBox) {
    ChildStart inProc;
    inProc.workingDirectory = "/proc";
    const pid_t program = program_.Start({}, inProc);
    const std::optional<e2e::WindowInfo> box = session_.FindWindow("krx45d", StateWaitMs);
    ASSERT_TRUE(box.has_value());
    e2e::X11Session::SavePng(session_.Screenshot(*box), std::filesystem::path(SCREENSHOT_DIR) / "startup-error.png");
    // Looked up while the box is still open, so a main window behind it would be noticed.
    EXPECT_TRUE(session_.Windows("Form_main").empty());
    EXPECT_TRUE(session_.AnswerBox("krx45d", true, 5000));
    EXPECT_EQ(session_.WaitForExit(program, StateWaitMs), std::optional<int>(1));
}

TEST_F(CommandLineRunTest, HelpAndVersionPrintAndEndWithoutAWindowOrSettings) {
    const Outcome help = RunToEnd({"--help"});
    EXPECT_EQ(help.exitCode, std::optional<int>(0));
    EXPECT_EQ(help.out, UsageText);
    EXPECT_EQ(help.err, "");

    // Both options are given, --version first, and only the version line may appear. The log file
    // is named as well, to show below that it is not created.
    const Outcome version = RunToEnd({"--log", "readings.csv", "--version", "--help"});
    EXPECT_EQ(version.exitCode, std::optional<int>(0));
    EXPECT_EQ(version.out, "krx45d " KRX45D_VERSION "\n");

    EXPECT_FALSE(std::filesystem::exists(workDir_ / "Init.ini"));
    EXPECT_FALSE(std::filesystem::exists(workDir_ / "readings.csv"));
}

TEST_F(CommandLineRunTest, AMistakenCommandLineIsOneLineOnStandardErrorAndStatusTwo) {
    // An unknown option, an option without its value and a word that belongs to no option.
    const std::vector<std::vector<std::string>> mistakes{{"--hlep"}, {"--log"}, {"COM9"}};
    for (const std::vector<std::string>& arguments : mistakes) {
        const Outcome outcome = RunToEnd(arguments);
        EXPECT_EQ(outcome.exitCode, std::optional<int>(2)) << arguments[0];
        EXPECT_TRUE(outcome.err.starts_with("krx45d: ")) << outcome.err;
        // Spelled out here rather than taken from UsageText, so a new option needs this text
        // changed too.
        EXPECT_TRUE(outcome.err.ends_with(
            "; usage: krx45d [--log FILE] [--mqtt URL [--mqtt-node NAME] [--mqtt-password-file FILE] [--mqtt-cafile "
            "FILE] [--mqtt-discovery[=PREFIX]] [--mqtt-every SECONDS]] [--no-window] | --help | --version\n"))
            << outcome.err;
        // The first line feed must be the last character. For empty text both sides would be npos
        // and agree; the check of the prefix above is what catches that.
        EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
        EXPECT_EQ(outcome.out, "");
    }
    EXPECT_FALSE(std::filesystem::exists(workDir_ / "Init.ini"));
}

TEST_F(CommandLineRunTest, WithoutADisplayItSaysSoInOneLineAndEnds) {
    const std::string line = "krx45d: no X display; set DISPLAY or run it from a desktop session\n";
    // An empty name and a display number with no server behind it must give the same message.
    for (const std::string display : {"", ":9999"}) {
        const Outcome outcome = RunToEnd({}, {{"DISPLAY", display}});
        EXPECT_EQ(outcome.exitCode, std::optional<int>(1)) << "DISPLAY=" << display;
        EXPECT_EQ(outcome.err, line) << "DISPLAY=" << display;
        EXPECT_EQ(outcome.out, "");
    }
    EXPECT_FALSE(std::filesystem::exists(workDir_ / "Init.ini"));
}

}  // namespace
