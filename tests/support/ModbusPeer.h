// Meters served by pymodbus (Debian's python3-pymodbus), a Modbus peer that
// this project did not write, as a child process of a test: Modbus RTU on a
// pseudo-terminal, Modbus TCP on 127.0.0.1 at a free port, or both, for
// several unit ids, each answering Read Input Registers 0 to 2 with its
// level in tenths of a dB in register 1.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

class ModbusPeer {
public:
    struct Unit {
        int id;     // 1 ... 247
        int value;  // register 1, 0 ... 65535
    };
    enum class Serves { Rtu, Tcp, RtuAndTcp };

    // Starts the peer with its files in folder and waits until it serves.
    ModbusPeer(const std::filesystem::path& folder, const std::vector<Unit>& units, Serves serves);
    ~ModbusPeer();
    ModbusPeer(const ModbusPeer&) = delete;
    ModbusPeer& operator=(const ModbusPeer&) = delete;

    bool Ready() const { return ready_; }
    // The device a client opens for the RTU side; empty without one.
    const std::string& RtuDevice() const { return rtuDevice_; }
    // The TCP side's port on 127.0.0.1; 0 without one.
    int TcpPort() const { return tcpPort_; }
    // Makes <configHome>/krx45d/ports/<port> lead to the RTU device.
    void MapPort(const std::filesystem::path& configHome, const std::string& port) const;
    // Register 1 of the unit holds value from now on; false when the peer
    // did not take it in time.
    bool SetValue(int unit, int value);
    // What the peer wrote on its standard error, for a failure's message.
    std::string Output() const;

private:
    std::filesystem::path folder_;
    pid_t pid_ = -1;
    int commands_ = -1;
    bool ready_ = false;
    std::string rtuDevice_;
    int tcpPort_ = 0;
};
