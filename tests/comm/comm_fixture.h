// Pseudo-terminals standing in for serial devices, mapped as COM ports
// through a temporary ports folder.
#pragma once

#include <gtest/gtest.h>
#include <termios.h>

#include <string>
#include <vector>

#include "comm/Comm.h"
#include "platform/vcl/Dialogs.h"

// The slave side is the device the program opens by path; the test plays the
// far end on the master side.
class PseudoTerminal {
public:
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    const std::string& SlavePath() const { return slavePath_; }
    void Send(const std::string& bytes) const;
    // What arrives within two seconds, up to count bytes.
    std::string Receive(std::size_t count) const;
    // The device's line settings, read through the master.
    termios Line() const;
    void SetLine(const termios& line) const;
    unsigned Speed() const;
    // The far end goes away.
    void Close();

private:
    int master_ = -1;
    std::string slavePath_;
};

// The rate of a terminal as the kernel holds it, rates outside the B-constants
// included.
unsigned LineSpeed(int fd);

// A temporary $XDG_CONFIG_HOME whose krx45d/ports folder maps COM names.
class PortsFolder {
public:
    PortsFolder();
    ~PortsFolder();
    void Map(const std::string& portName, const std::string& target) const;
    std::string Folder() const { return root_ + "/krx45d/ports"; }

private:
    std::string root_;
};

// Takes every box instead of showing it.
class DialogRecorder {
public:
    DialogRecorder();
    ~DialogRecorder();
    std::vector<AnsiString> texts;

private:
    TDialogHook previous_;
};

class CommTest : public ::testing::Test {
protected:
    CommTest() { ports.Map("COM1", device.SlavePath()); }

    void Open();
    TTimer& StatusTimer();
    // One status tick, with the timer itself stopped so that only these run.
    void Tick();
    // Waits (two seconds at most) until the port holds count received bytes.
    void WaitForWaiting(DWORD count);
    static AnsiString Text(const TBytes& bytes);

    PortsFolder ports;
    PseudoTerminal device;
    DialogRecorder dialogs;
    TComm comm{nullptr};
};
