// A pseudo-terminal mapped as a COM port: the program under test opens the
// slave side through the ports folder, the simulated meter serves the master.
#pragma once

#include <string>

class PtyPort {
public:
    // linkPath: the ports-folder entry, e.g. ~/.config/krx45d/ports/COM9.
    // takeOver: an existing link there is replaced while the pty is open and
    // put back afterwards; without it an existing entry is left alone.
    PtyPort(std::string linkPath, int baud, bool takeOver);
    ~PtyPort();
    PtyPort(const PtyPort&) = delete;
    PtyPort& operator=(const PtyPort&) = delete;

    // Creates the pty and points the entry at its slave; false with a
    // message on standard error when either fails.
    bool Open();
    // Removes the entry if it still points at this pty, puts back the link it
    // took over, and closes the pty.
    void Close();

    int MasterFd() const { return master_; }
    const std::string& SlavePath() const { return slave_; }
    const std::string& LinkPath() const { return link_; }

private:
    bool CreatePty();
    bool Link();
    bool TakeOver();
    void PutBack();

    std::string link_;
    int baud_;
    bool takeOver_;
    std::string takenTarget_;  // the target of the link taken over, until it is put back
    int master_ = -1;
    std::string slave_;
};

// $XDG_CONFIG_HOME/krx45d/ports/<port>, with ~/.config when the variable is unset.
std::string PortsEntry(const std::string& port);
