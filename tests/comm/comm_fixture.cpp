/*
 * Leads COM1 to a pseudo-terminal and runs the port's status timer by hand, so that a test decides
 * when a tick happens. Port names are symbolic links in a temporary folder, and a test can point a
 * name at another device between two opens. Received bytes and reopen attempts come in their own
 * time, so the helpers poll for them up to a time limit.
 */
#include "comm_fixture.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "Polling.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/win32/CommLine.h"
#include "platform/win32/CommTesting.h"

PortsFolder::PortsFolder() { std::filesystem::create_directories(Folder()); }

void PortsFolder::Map(const std::string& portName, const std::string& target) const {
    const std::filesystem::path entry = Folder() + "/" + portName;
    // A link cannot be created over an existing name, so the old one goes first; removing a name
    // that is not there does no harm.
    std::filesystem::remove(entry);
    std::filesystem::create_symlink(target, entry);
}

RefusedLineSettings::RefusedLineSettings(int error) { RefuseCommLineSettingsForTesting(error); }

RefusedLineSettings::~RefusedLineSettings() { RefuseCommLineSettingsForTesting(0); }

std::string CommTest::FailurePrefix(const std::string& devicePath) const {
    return "krx45d: COM1 (" + ports_.Folder() + "/COM1 -> " + devicePath + ")";
}

void CommTest::Open() {
    comm_.SetPortOpen(true);
    ASSERT_EQ(comm_.FPortOpen, 1) << (dialogs_.boxes.empty() ? "" : dialogs_.boxes.back().text);
}

TTimer& CommTest::StatusTimer() { return *static_cast<TTimer*>(comm_.Components(0)); }

void CommTest::Tick() {
    TTimer& timer = StatusTimer();
    timer.SetEnabled(false);
    timer.OnTimer()(&timer);
}

bool CommTest::TickUntilLookedAgain() {
    // The count is taken before the first tick, so attempts made earlier do not satisfy the wait.
    const unsigned before = ReopenAttemptsForTesting("COM1");
    return WaitUntil([&] { return ReopenAttemptsForTesting("COM1") > before; }, 5000,
                     [this] {
                         Tick();
                         std::this_thread::sleep_for(std::chrono::milliseconds(10));
                     });
}

void CommTest::WaitForWaiting(DWORD count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // More bytes than expected also end the wait, and then fail the exact comparison below.
    while (comm_.ReadInDataCount() < count && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(comm_.ReadInDataCount(), count);
}

AnsiString CommTest::Text(const TBytes& bytes) {
    return AnsiString(reinterpret_cast<const char*>(bytes.data()), static_cast<std::size_t>(bytes.Length()));
}
