#include "ConfigHome.h"

#include <stdlib.h>

namespace {

// Runs as the test program starts, before any thread.
const bool ConfigHomeExists = [] {
    setenv("XDG_CONFIG_HOME", "", 0);
    return true;
}();

}  // namespace

ConfigHome::ConfigHome(const std::filesystem::path& folder) : folder_(folder) {
    const char* previous = getenv("XDG_CONFIG_HOME");
    previous_ = previous ? previous : "";
    setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
}

ConfigHome::~ConfigHome() { setenv("XDG_CONFIG_HOME", previous_.c_str(), 1); }
