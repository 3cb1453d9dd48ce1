/*
 * Runs a program on a private X session and lets a test steer it by clicks and signals and watch
 * it through screenshots and output files. Start notes the main windows already there, and
 * WaitForWindow takes the first one that is new and keeps it in window_. Screenshots and clicks
 * use that stored place, so they need a successful WaitForWindow first. The waits for an exit use
 * pid_, which each Start replaces.
 */
#include "WholeProgram.h"

#include <signal.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <utility>

#include "Polling.h"
#include "Readout.h"
#include "ScreenPlaces.h"
#include "TextFile.h"

namespace {

const char* const MainWindow = "Form_main";

}  // namespace

WholeProgram::WholeProgram(Screen screen) : session_(screen.width, screen.height, screen.windowManager) {
    std::filesystem::create_directories(Work());
}

// The meters go before the session, which stops the program.
WholeProgram::~WholeProgram() { meters_.clear(); }

void WholeProgram::WriteSettings(const std::string& bytes) const {
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before a later Start.
    std::ofstream(Work() / "Init.ini", std::ios::binary) << bytes;
}

SimulatedMeter& WholeProgram::StartMeter(const std::string& port, const std::vector<std::string>& arguments) {
    std::vector<std::string> all{"--port", port};
    all.insert(all.end(), arguments.begin(), arguments.end());
    // Each meter is held by pointer, so a reference returned earlier stays valid when the vector
    // grows.
    meters_.push_back(std::make_unique<SimulatedMeter>(ConfigHome(), Root() / (port + ".log"), all));
    return *meters_.back();
}

pid_t WholeProgram::Start(const std::vector<std::string>& arguments, ChildStart start) {
    if (start.command.empty())
        start.command = {KRX45D_EXECUTABLE};
    // The arguments go after the whole command, so with a wrapper they reach the program that ends
    // it.
    start.command.insert(start.command.end(), arguments.begin(), arguments.end());
    if (start.workingDirectory.empty())
        start.workingDirectory = Work();
    // try_emplace keeps a value the caller has already set.
    start.setEnvironment.try_emplace("XDG_CONFIG_HOME", ConfigHome().string());
    // Each start's own output alone.
    for (auto [file, defaultFile] :
         {std::pair{&start.standardOutput, OutputFile()}, {&start.standardError, ErrorFile()}})
        if (file->empty()) {
            std::ofstream(defaultFile, std::ios::trunc);
            *file = defaultFile;
        }
    // Taken before the start: a window noted afterwards could be the new program's own, and
    // WaitForWindow would then pass over it.
    windowsBefore_.clear();
    for (const e2e::WindowInfo& window : session_.Windows(MainWindow))
        windowsBefore_.push_back(window.id);
    pid_ = session_.Start(std::move(start));
    return pid_;
}

bool WholeProgram::WaitForWindow() {
    return WaitUntil(
        [&] {
            for (const e2e::WindowInfo& window : session_.Windows(MainWindow))
                if (std::find(windowsBefore_.begin(), windowsBefore_.end(), window.id) == windowsBefore_.end()) {
                    window_ = window;
                    return true;
                }
            return false;
        },
        StateWaitMs);
}

bool WholeProgram::StartAndWaitForWindow(const std::vector<std::string>& arguments, ChildStart start) {
    Start(arguments, std::move(start));
    return WaitForWindow();
}

std::optional<int> WholeProgram::WaitForExit(int timeoutMs) { return session_.WaitForExit(pid_, timeoutMs); }

std::optional<int> WholeProgram::EndWithPowerSymbol(int timeoutMs) {
    PressPower();
    return WaitForExit(timeoutMs);
}

std::optional<int> WholeProgram::EndWithSignal(int signal, int timeoutMs) {
    kill(pid_, signal);
    return WaitForExit(timeoutMs);
}

QImage WholeProgram::Shot() { return session_.Screenshot(window_); }

std::string WholeProgram::Readout() { return e2e::ReadReadout(Shot()); }

bool WholeProgram::WaitForReadout(const std::string& expected, int timeoutMs) {
    return WaitUntil([&] { return Readout() == expected; }, timeoutMs);
}

bool WholeProgram::WaitForScreen(const std::function<bool(const QImage&)>& test, int timeoutMs) {
    return WaitUntil([&] { return test(Shot()); }, timeoutMs);
}

void WholeProgram::ClickAt(QPoint inWindow, e2e::MouseButton button) {
    session_.Click(window_.x + inWindow.x(), window_.y + inWindow.y(), button);
}

void WholeProgram::ChooseMenuRow(QPoint rowInWindow) {
    // The click moves the pointer the last 4 pixels down, so the list gets a second movement that
    // ends on the row.
    session_.MoveMouse(window_.x + rowInWindow.x(), window_.y + rowInWindow.y() - 4);
    ClickAt(rowInWindow, e2e::MouseButton::Left);
}

void WholeProgram::PressPower() { ClickAt(e2e::PowerSymbolCentre, e2e::MouseButton::Left); }

std::string WholeProgram::Output() const { return FileText(OutputFile()); }

std::string WholeProgram::Errors() const { return FileText(ErrorFile()); }

std::vector<std::string> WholeProgram::ProgramErrors() const {
    std::vector<std::string> own;
    // rfind from position 0 matches only at the line's start, so a line that merely mentions the
    // prefix further on is left out.
    for (const std::string& line : Lines(Errors()))
        if (line.rfind("krx45d: ", 0) == 0)
            own.push_back(line);
    return own;
}
