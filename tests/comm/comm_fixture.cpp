#include "comm_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/vcl/ExtCtrls.h"

PseudoTerminal::PseudoTerminal() {
    int slave = -1;
    char name[256] = {};
    if (openpty(&master_, &slave, name, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    close(slave);
    slavePath_ = name;
}

PseudoTerminal::~PseudoTerminal() { Close(); }

void PseudoTerminal::Close() {
    if (master_ >= 0)
        close(master_);
    master_ = -1;
}

void PseudoTerminal::Send(const std::string& bytes) const {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = write(master_, bytes.data() + done, bytes.size() - done);
        if (put <= 0)
            throw std::runtime_error("write to the far end failed");
        done += static_cast<std::size_t>(put);
    }
}

std::string PseudoTerminal::Receive(std::size_t count) const {
    std::string received;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (received.size() < count && std::chrono::steady_clock::now() < deadline) {
        pollfd state{master_, POLLIN, 0};
        if (poll(&state, 1, 50) <= 0 || !(state.revents & POLLIN))
            continue;
        char chunk[4096];
        const ssize_t got = read(master_, chunk, std::min(sizeof chunk, count - received.size()));
        if (got <= 0)
            break;
        received.append(chunk, static_cast<std::size_t>(got));
    }
    return received;
}

termios PseudoTerminal::Line() const {
    termios line{};
    tcgetattr(master_, &line);
    return line;
}

void PseudoTerminal::SetLine(const termios& line) const { tcsetattr(master_, TCSANOW, &line); }

unsigned PseudoTerminal::Speed() const { return LineSpeed(master_); }

PortsFolder::PortsFolder() {
    char pattern[] = "/tmp/krx45d-comm-XXXXXX";
    root_ = mkdtemp(pattern);
    std::filesystem::create_directories(Folder());
    setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
}

PortsFolder::~PortsFolder() {
    unsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(root_);
}

void PortsFolder::Map(const std::string& portName, const std::string& target) const {
    const std::filesystem::path entry = Folder() + "/" + portName;
    std::filesystem::remove(entry);
    std::filesystem::create_symlink(target, entry);
}

DialogRecorder::DialogRecorder() {
    previous_ = SetDialogHook([this](const TDialogRequest& request) {
        texts.push_back(request.Text);
        return IDOK;
    });
}

DialogRecorder::~DialogRecorder() { SetDialogHook(previous_); }

void CommTest::Open() {
    comm.SetPortOpen(true);
    ASSERT_EQ(comm.FPortOpen, 1) << (dialogs.texts.empty() ? "" : dialogs.texts.back());
}

TTimer& CommTest::StatusTimer() { return *static_cast<TTimer*>(comm.Components(0)); }

void CommTest::Tick() {
    TTimer& timer = StatusTimer();
    timer.SetEnabled(false);
    timer.OnTimer()(&timer);
}

void CommTest::WaitForWaiting(DWORD count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (comm.ReadInDataCount() < count && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(comm.ReadInDataCount(), count);
}

AnsiString CommTest::Text(const TBytes& bytes) {
    return AnsiString(reinterpret_cast<const char*>(bytes.data()), static_cast<std::size_t>(bytes.Length()));
}
