// What the report tests share: logs written into a scratch folder, the
// report run in the test's own process or as the program, and its CSV read
// back by column name.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ScratchFolder.h"

#include "TextFile.h"

namespace report_test {

// The header and the lines, as the program's --log writes them.
std::string Log(const std::vector<std::string>& lines);
// "2026-12-17T09:00:00.000+01:00,60.0,600,COM9" from its parts.
std::string Line(const std::string& time, int tenths, const std::string& port = "COM9");

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// One CSV row by column name.
using Row = std::map<std::string, std::string>;
std::vector<Row> CsvRows(const std::string& csv);

// How the program is started: its arguments, its standard input from a file
// or written into a pipe while it reads, and shell limits (ulimit) it runs
// under.
struct ProgramRun {
    std::vector<std::string> arguments;
    std::optional<std::filesystem::path> inputFile;
    std::optional<std::string> inputThroughPipe;
    std::string limits;  // such as "ulimit -f 64"
};

class ReportTest {
public:
    ReportTest() : scratch_("krx45d-report-test-") {}
    // A file in the scratch folder with this text; its path.
    std::filesystem::path Write(const std::string& name, const std::string& text) const;
    // The report computed in this process with these arguments.
    Outcome Run(const std::vector<std::string>& arguments) const;
    // The program krx45d-report started with these arguments, standard input
    // from the file when one is given.
    Outcome RunProgram(const std::vector<std::string>& arguments,
                       const std::optional<std::filesystem::path>& input = std::nullopt) const;
    Outcome RunProgram(const ProgramRun& run) const;
    // --csv over one log of these lines, with further arguments; the rows.
    std::vector<Row> Csv(const std::vector<std::string>& lines, std::vector<std::string> arguments = {}) const;
    const std::filesystem::path& Folder() const { return scratch_.Path(); }

private:
    ScratchFolder scratch_;
    mutable int runs_ = 0;
};

using ::FileText;

}  // namespace report_test
