#include "ConfigHome.h"

#include <stdlib.h>

ConfigHome::ConfigHome(const std::filesystem::path& folder) : folder_(folder) {
    if (const char* previous = getenv("XDG_CONFIG_HOME"))
        previous_ = previous;
    setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
}

ConfigHome::~ConfigHome() {
    if (previous_)
        setenv("XDG_CONFIG_HOME", previous_->c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}
