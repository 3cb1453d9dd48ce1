// Pseudo-terminals standing in for serial devices, mapped as COM ports
// through a temporary ports folder.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "BoxRecorder.h"
#include "ConfigHome.h"
#include "PseudoTerminal.h"
#include "ScratchFolder.h"
#include "comm/Comm.h"

// A temporary $XDG_CONFIG_HOME whose krx45d/ports folder maps COM names.
class PortsFolder {
public:
    PortsFolder();
    void Map(const std::string& portName, const std::string& target) const;
    std::string Folder() const { return (root_.Path() / "krx45d/ports").string(); }

private:
    ScratchFolder root_{"krx45d-comm"};
    ConfigHome configHome_{root_.Path()};
};

// While it lives, every port refuses its line settings and modem lines with
// this errno value, as a device that breaks down does.
class RefusedLineSettings {
public:
    explicit RefusedLineSettings(int error);
    ~RefusedLineSettings();
    RefusedLineSettings(const RefusedLineSettings&) = delete;
    RefusedLineSettings& operator=(const RefusedLineSettings&) = delete;
};

class CommTest : public ::testing::Test {
protected:
    CommTest() { ports_.Map("COM1", device_.SlavePath()); }

    void Open();
    TTimer& StatusTimer();
    // One status tick, with the timer itself stopped so that only these run.
    void Tick();
    // Status ticks until the lost COM1 has looked for its device once more;
    // false when it never did.
    bool TickUntilLookedAgain();
    // Waits (two seconds at most) until the port holds count received bytes.
    void WaitForWaiting(DWORD count);
    static AnsiString Text(const TBytes& bytes);
    // The start of the line that reports a failure on COM1 while it leads to
    // the device at this path.
    std::string FailurePrefix(const std::string& devicePath) const;

    PortsFolder ports_;
    PseudoTerminal device_;
    BoxRecorder dialogs_;
    TComm comm_{nullptr};
};
