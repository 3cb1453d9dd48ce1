#include "report_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "ChildProcess.h"
#include "report/Plotter.h"
#include "report/Report.h"
#include "report/ReportOptions.h"

namespace report_test {

namespace fs = std::filesystem;

std::string Log(const std::vector<std::string>& lines) {
    std::string text = "time,level_dB,register,port\n";
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

std::string Line(const std::string& time, int tenths, const std::string& port) {
    return time + "," + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "," + std::to_string(tenths) +
           "," + port;
}

std::vector<Row> CsvRows(const std::string& csv) {
    const auto split = [](const std::string& line) {
        std::vector<std::string> fields;
        std::stringstream stream(line);
        for (std::string field; std::getline(stream, field, ',');)
            fields.push_back(field);
        if (!line.empty() && line.back() == ',')
            fields.emplace_back();
        return fields;
    };
    std::istringstream stream(csv);
    std::string line;
    std::vector<Row> rows;
    if (!std::getline(stream, line))
        return rows;
    const std::vector<std::string> names = split(line);
    while (std::getline(stream, line)) {
        const std::vector<std::string> fields = split(line);
        EXPECT_EQ(fields.size(), names.size()) << line;
        Row row;
        for (std::size_t i = 0; i < names.size() && i < fields.size(); ++i)
            row[names[i]] = fields[i];
        rows.push_back(row);
    }
    return rows;
}

fs::path ReportTest::Write(const std::string& name, const std::string& text) const {
    const fs::path path = scratch_.Path() / name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

Outcome ReportTest::Run(const std::vector<std::string>& arguments) const {
    const report::ParsedOptions parsed = report::ParseOptions(arguments);
    Outcome outcome;
    if (!parsed.error.empty()) {
        outcome.status = 2;
        outcome.err = parsed.error;
        return outcome;
    }
    std::ostringstream out, err;
    outcome.status = report::RunReport(parsed.options, out, err, report::SavePlot);
    outcome.out = out.str();
    outcome.err = err.str();
    return outcome;
}

Outcome ReportTest::RunProgram(const std::vector<std::string>& arguments, const std::optional<fs::path>& input) const {
    ChildStart start;
    start.command = {KRX45D_REPORT};
    start.command.insert(start.command.end(), arguments.begin(), arguments.end());
    start.workingDirectory = scratch_.Path();
    start.standardOutput = scratch_.Path() / "program.out";
    start.standardError = scratch_.Path() / "program.err";
    int inputFd = -1;
    if (input) {
        inputFd = ::open(input->c_str(), O_RDONLY | O_CLOEXEC);
        start.standardInput = inputFd;
    }
    const pid_t child = StartChild(start);
    if (inputFd >= 0)
        ::close(inputFd);
    int status = 0;
    Outcome outcome;
    // The program ends by itself; the bound is for a fault only.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            StopChild(child, SIGKILL);
            ADD_FAILURE() << "krx45d-report did not end";
            return outcome;
        }
        ::usleep(5000);
    }
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    outcome.out = FileText(start.standardOutput);
    outcome.err = FileText(start.standardError);
    return outcome;
}

std::vector<Row> ReportTest::Csv(const std::vector<std::string>& lines, std::vector<std::string> arguments) const {
    arguments.push_back("--csv");
    arguments.push_back(Write("log.csv", Log(lines)).string());
    const Outcome outcome = Run(arguments);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    return CsvRows(outcome.out);
}

}  // namespace report_test
