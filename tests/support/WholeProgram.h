// The program under test as a user meets it: started on a private X server in
// a working folder of its own, its ports folder in a config home of its own,
// its standard output and error kept in files, with simulated meters on its
// COM ports. Every whole-program test and the soak run build on it.
#pragma once

#include <QImage>
#include <QPoint>

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "ScratchFolder.h"
#include "SimulatedMeter.h"
#include "TextFile.h"
#include "X11Session.h"

// Long enough that only a fault reaches it on a loaded machine under the
// sanitizers; a wait ends as soon as its state comes.
constexpr int StateWaitMs = 15000;

class WholeProgram {
public:
    struct Screen {
        int width = 1024;
        int height = 768;
        e2e::WindowManager windowManager = e2e::WindowManager::None;
    };

    explicit WholeProgram(Screen screen);
    WholeProgram() : WholeProgram(Screen{}) {}
    ~WholeProgram();
    WholeProgram(const WholeProgram&) = delete;
    WholeProgram& operator=(const WholeProgram&) = delete;

    // The test's own folder; the program works in Work(), its ports folder
    // is under ConfigHome().
    const std::filesystem::path& Root() const { return scratch_.Path(); }
    std::filesystem::path Work() const { return Root() / "work"; }
    std::filesystem::path ConfigHome() const { return Root() / "config"; }
    // What the program wrote since its last start.
    std::filesystem::path OutputFile() const { return Root() / "stdout.txt"; }
    std::filesystem::path ErrorFile() const { return Root() / "stderr.txt"; }
    e2e::X11Session& Session() { return session_; }

    // Writes Init.ini in Work(), byte for byte.
    void WriteSettings(const std::string& bytes) const;
    // A simulated meter on the port ("COM9") with these further arguments,
    // its log in Root()/<port>.log; ready once its port is in place.
    SimulatedMeter& StartMeter(const std::string& port, const std::vector<std::string>& arguments);

    // Starts the program (start's command, else the one under test; a
    // wrapper such as prlimit ends in it) with the arguments in Work() (else
    // start's folder), and what start adds (another user, more variables,
    // output and error files of its own, else OutputFile() and ErrorFile()).
    pid_t Start(const std::vector<std::string>& arguments = {}, ChildStart start = {});
    // Waits for the main window of the program started last, one that was
    // not there before its start; false when it did not come.
    bool WaitForWindow();
    // Both, for the many tests that begin so.
    bool StartAndWaitForWindow(const std::vector<std::string>& arguments = {}, ChildStart start = {});
    pid_t Pid() const { return pid_; }
    const e2e::WindowInfo& Window() const { return window_; }
    // The exit code (128 + signal when killed), or nothing while it still runs.
    std::optional<int> WaitForExit(int timeoutMs = StateWaitMs);
    // A press on the power symbol, then the exit code as WaitForExit gives it.
    std::optional<int> EndWithPowerSymbol(int timeoutMs = StateWaitMs);
    // The signal to the program, then the exit code as WaitForExit gives it.
    std::optional<int> EndWithSignal(int signal, int timeoutMs = StateWaitMs);

    // The window as it shows now, and its readout ("65.4", "   ").
    QImage Shot();
    std::string Readout();
    bool WaitForReadout(const std::string& expected, int timeoutMs = StateWaitMs);
    bool WaitForScreen(const std::function<bool(const QImage&)>& test, int timeoutMs = StateWaitMs);
    // A click at a point of the window.
    void ClickAt(QPoint inWindow, e2e::MouseButton button);
    void PressPower();
    // Moves onto a menu row from just above it, as a hand does, so that the
    // list sees the pointer move and highlights the row, then presses it.
    void ChooseMenuRow(QPoint rowInWindow);

    std::string Output() const;
    std::string Errors() const;
    // What the program itself said on standard error, line by line (the
    // toolkit may add notices of its own).
    std::vector<std::string> ProgramErrors() const;

private:
    // Declared first, so that the folder goes only after everything that ran in it.
    ScratchFolder scratch_{"krx45d-whole-program"};
    e2e::X11Session session_;
    std::vector<std::unique_ptr<SimulatedMeter>> meters_;
    pid_t pid_ = -1;
    // The main windows there were when the program last started.
    std::vector<unsigned long> windowsBefore_;
    e2e::WindowInfo window_;
};
