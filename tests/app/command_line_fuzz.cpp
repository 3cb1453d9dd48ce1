// Any arguments, split at NUL bytes, as the program's command line: nothing
// may crash, and the rules a user relies on hold whatever the options are:
// the first --help, --version or mistake decides, so nothing after it counts
// (but the value an option at the end lacks);
// a mistake names the program; every value kept is an
// argument as given.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/CommandLine.h"

namespace {

void Require(bool condition) {
    if (!condition)
        __builtin_trap();
}

constexpr std::size_t ArgumentsAtMost = 24;

TCommandLine Parsed(const std::vector<std::string>& arguments) {
    std::vector<const char*> argv = {"krx45d"};
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    return ParseCommandLine(static_cast<int>(argv.size() - 1), argv.data());
}

bool IsArgument(const std::vector<std::string>& arguments, const AnsiString& value) {
    for (const std::string& argument : arguments)
        if (argument == value)
            return true;
    return false;
}

bool SameDecision(const TCommandLine& a, const TCommandLine& b) {
    return a.action == b.action && a.mistake == b.mistake;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> arguments(1);
    for (std::size_t i = 0; i < size && arguments.size() <= ArgumentsAtMost; ++i) {
        if (data[i] == 0)
            arguments.emplace_back();
        else
            arguments.back() += static_cast<char>(data[i]);
    }
    const TCommandLine line = Parsed(arguments);

    if (line.action == TCommandLine::caMisused) {
        Require(line.mistake.rfind("krx45d: ", 0) == 0);
    } else {
        Require(line.mistake.empty());
    }
    if (line.action == TCommandLine::caRun) {
        Require(line.logReadings ? IsArgument(arguments, line.logPath) : line.logPath.empty());
        for (const AnsiString* value :
             {&line.logPath, &line.mqttUrl, &line.mqttNode, &line.mqttPasswordFile, &line.mqttCaFile})
            Require(value->empty() || IsArgument(arguments, *value));
    } else if (line.mistake.find(" needs ") == std::string::npos &&
               line.mistake.find(" need --mqtt URL") == std::string::npos) {
        // An option whose value is missing is the one mistake more arguments
        // mend; MQTT options without --mqtt are found once all are read, so a
        // later mistake is named first.
        std::vector<std::string> longer = arguments;
        longer.insert(longer.end(), {"--log", "x", "--no-window", "COM9"});
        Require(SameDecision(Parsed(longer), line));
    }
    std::vector<std::string> helpFirst = {"--help"};
    helpFirst.insert(helpFirst.end(), arguments.begin(), arguments.end());
    Require(Parsed(helpFirst).action == TCommandLine::caHelp);
    return 0;
}
