// A fresh folder for one test, removed with all it holds.
#pragma once

#include <filesystem>
#include <string>

// Made under the temporary directory with a name starting with prefix. The
// working directory found at construction is put back at the end, whether
// the test entered the folder itself or through Enter.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& prefix);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // Makes Path()/subfolder, created when missing, the working directory.
    void Enter(const std::filesystem::path& subfolder = {}) const;

private:
    std::filesystem::path previousDir_;
    std::filesystem::path path_;
};
