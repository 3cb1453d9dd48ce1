// A pseudo-terminal standing in for a serial device: the program opens the
// slave side by path, the test plays the far end on the master side.
#pragma once

#include <termios.h>

#include <filesystem>
#include <string>

class PseudoTerminal {
public:
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    const std::string& SlavePath() const { return slavePath_; }
    // Makes <configHome>/krx45d/ports/<portName> lead to the slave side.
    void MapPort(const std::filesystem::path& configHome, const std::string& portName) const;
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

// Whether another opener of the device would be refused: its lock is taken,
// or it is held exclusive (which refuses all but root).
bool HeldByAnother(const std::string& device);
