// The soaks' command line: [seconds] [seconds per phase] [output folder].
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

struct SoakArguments {
    int seconds = 0;
    int phaseSeconds = 0;
    std::filesystem::path folder;
};

// The arguments with the soak's defaults for what is not given, and the
// output folder emptied; nullopt with the usage line on standard error.
inline std::optional<SoakArguments> ReadSoakArguments(int argc, char** argv, const char* program, int defaultSeconds) {
    SoakArguments arguments;
    arguments.seconds = argc > 1 ? std::atoi(argv[1]) : defaultSeconds;
    arguments.phaseSeconds = argc > 2 ? std::atoi(argv[2]) : 10;
    arguments.folder = argc > 3 ? std::filesystem::path(argv[3]) : std::filesystem::temp_directory_path() / program;
    if (arguments.seconds <= 0 || arguments.phaseSeconds <= 0) {
        std::fprintf(stderr, "usage: %s [seconds] [seconds per phase] [output folder]\n", program);
        return std::nullopt;
    }
    std::filesystem::remove_all(arguments.folder);
    return arguments;
}
