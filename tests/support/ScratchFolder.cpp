/*
 * Makes a uniquely named temporary folder and remembers the working directory, which the
 * destructor restores before it deletes the folder.
 */
#include "ScratchFolder.h"

#include <stdlib.h>

#include <stdexcept>

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder(const std::string& prefix) : previousDir_(fs::current_path()) {
    std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a scratch folder " + pattern);
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    fs::current_path(previousDir_);
    fs::remove_all(path_);
}

// The subfolder must be relative, as an absolute path would replace path_ in the join.
void ScratchFolder::Enter(const fs::path& subfolder) const {
    const fs::path folder = path_ / subfolder;
    fs::create_directories(folder);
    fs::current_path(folder);
}
