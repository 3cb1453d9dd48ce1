/*
 * Opens a pseudo-terminal pair, holds the controller side until destruction, and links port names
 * to the device side.
 */
#include "PseudoTerminal.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <stdexcept>

namespace e2e {

PseudoTerminal::PseudoTerminal() {
    controller_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (controller_ < 0 || grantpt(controller_) != 0 || unlockpt(controller_) != 0)
        throw std::runtime_error("no pseudo-terminal");
    // Copied at once, since a later ptsname call may overwrite its static buffer.
    device_ = ptsname(controller_);
}

PseudoTerminal::~PseudoTerminal() { close(controller_); }

void PseudoTerminal::MapPort(const std::filesystem::path& configHome, const std::string& portName) const {
    const std::filesystem::path folder = configHome / "krx45d" / "ports";
    std::filesystem::create_directories(folder);
    // create_symlink throws on an existing name; remove takes away the old link, not its target,
    // and accepts a missing one.
    std::filesystem::remove(folder / portName);
    std::filesystem::create_symlink(device_, folder / portName);
}

}  // namespace e2e
