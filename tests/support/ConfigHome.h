// $XDG_CONFIG_HOME pointed at a folder of the test, so that the program finds
// its ports folder there.
#pragma once

#include <filesystem>
#include <string>

// The earlier value comes back when the object goes. The variable is never
// added or removed while a test runs, only given another value: adding one
// may move the whole environment while another thread of the program (a
// picture decoder, whose libjpeg reads JPEGMEM) is reading it, and that
// thread would then read freed memory. Replacing a value swaps one pointer.
// So the variable exists, empty when it was not set (which the program
// takes as not set), from before the test program's first thread starts.
class ConfigHome {
public:
    explicit ConfigHome(const std::filesystem::path& folder);
    ~ConfigHome();
    ConfigHome(const ConfigHome&) = delete;
    ConfigHome& operator=(const ConfigHome&) = delete;

    const std::filesystem::path& Folder() const { return folder_; }

private:
    std::filesystem::path folder_;
    std::string previous_;
};
