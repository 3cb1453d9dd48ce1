// Running a program under test as the unprivileged user nobody. That user may
// not enter root's home, where the build often lies (a clone in /root, mode
// 0700), so it runs a copy of the program from the test's own folder.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "ChildProcess.h"

// Opens root (the test's folder) to others, gives the named folders under it
// to nobody (made when missing), copies program into root and returns the
// start that runs that copy as nobody, with a home and a runtime folder of its
// own in root. Throws, naming the cause, when a step is refused.
ChildStart StartAsNobody(const std::filesystem::path& root, const std::filesystem::path& program,
                         const std::vector<std::string>& nobodysFolders);
