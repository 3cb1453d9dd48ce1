// $XDG_CONFIG_HOME pointed at a folder of the test, so that the program finds
// its ports folder there.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

// The earlier value, or its absence, comes back when the object goes.
class ConfigHome {
public:
    explicit ConfigHome(const std::filesystem::path& folder);
    ~ConfigHome();
    ConfigHome(const ConfigHome&) = delete;
    ConfigHome& operator=(const ConfigHome&) = delete;

    const std::filesystem::path& Folder() const { return folder_; }

private:
    std::filesystem::path folder_;
    std::optional<std::string> previous_;
};
