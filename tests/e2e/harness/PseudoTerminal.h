// A pseudo-terminal that stands in for a serial device: the program opens the
// device side through a COMn entry of its ports folder, the test holds the
// other side.
#pragma once

#include <filesystem>
#include <string>

namespace e2e {

class PseudoTerminal {
public:
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    const std::string& DevicePath() const { return device_; }
    int ControllerFd() const { return controller_; }
    // Makes <configHome>/krx45d/ports/<portName> lead to the device.
    void MapPort(const std::filesystem::path& configHome, const std::string& portName) const;

private:
    int controller_ = -1;
    std::string device_;
};

}  // namespace e2e
