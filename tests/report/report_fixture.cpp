/*
 * Builds small reading logs, runs the report on them and turns what comes back into values a test
 * can compare. Run parses the arguments and computes the report inside the test's process, while
 * RunProgram starts the built program and waits for its end; both deliver the exit status and the
 * two output texts in an Outcome. Csv chains the pieces: Log makes the text, Write stores it, Run
 * reports on it and CsvRows splits the result. The files lie in the fixture's scratch folder, and
 * a run counter keeps the outputs of successive program runs apart.
 */
#include "report_fixture.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "ChildProcess.h"
#include "Polling.h"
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

// The level is cut from the register value in whole numbers, without floating point: 654 gives
// "65.4" and then "654". This holds for values of zero or more.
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
        // getline yields no field after a final comma, so "a,b," would give two fields; the empty
        // third is added here to keep the count equal to the header's.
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
        // The shorter of the two lengths bounds the loop, so a row of the wrong width fails the
        // check above without reading past either list.
        for (std::size_t i = 0; i < names.size() && i < fields.size(); ++i)
            row[names[i]] = fields[i];
        rows.push_back(row);
    }
    return rows;
}

fs::path ReportTest::Write(const std::string& name, const std::string& text) const {
    const fs::path path = scratch_.Path() / name;
    // The stream is a temporary: it is flushed and closed at the end of this statement, before a
    // caller opens the path.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

Outcome ReportTest::Run(const std::vector<std::string>& arguments) const {
    const report::ParsedOptions parsed = report::ParseOptions(arguments);
    Outcome outcome;
    // Arguments that do not parse never reach the report; the parser's message stands in for the
    // error output, with status 2.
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
    return RunProgram(ProgramRun{arguments, input, std::nullopt, ""});
}

Outcome ReportTest::RunProgram(const ProgramRun& run) const {
    ChildStart start;
    // The shell sets the limits, then exec replaces it with the program, so the process waited for
    // below is the program itself. The path arrives as $0 and the arguments as "$@", which keeps
    // spaces in them intact. A limit that cannot be set stops the start.
    if (!run.limits.empty())
        start.command = {"/bin/sh", "-c", run.limits + " && exec \"$0\" \"$@\""};
    start.command.push_back(KRX45D_REPORT);
    start.command.insert(start.command.end(), run.arguments.begin(), run.arguments.end());
    start.workingDirectory = scratch_.Path();
    // Each run its own files: they are opened for appending.
    const std::string name = "program" + std::to_string(++runs_);
    start.standardOutput = scratch_.Path() / (name + ".out");
    start.standardError = scratch_.Path() / (name + ".err");
    int inputFd = -1;
    int pipeEnds[2] = {-1, -1};
    if (run.inputFile) {
        inputFd = ::open(run.inputFile->c_str(), O_RDONLY | O_CLOEXEC);
        start.standardInput = inputFd;
    } else if (run.inputThroughPipe) {
        // Close-on-exec keeps the write end out of the program, which would otherwise hold its own
        // input open and never see its end.
        EXPECT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
        start.standardInput = pipeEnds[0];
    }
    const pid_t child = StartChild(start);
    if (inputFd >= 0)
        ::close(inputFd);
    // With the test's copy of the read end closed, a write fails once the program has stopped
    // reading, instead of blocking on a full pipe.
    if (pipeEnds[0] >= 0) {
        ::close(pipeEnds[0]);
        // The program reads while this writes; it may stop reading early (an
        // error), which ends the writing.
        const std::string& text = *run.inputThroughPipe;
        // A write to a pipe nobody reads raises SIGPIPE, which would end the test process;
        // ignored, it becomes a failed write that leaves the loop.
        const sighandler_t previous = ::signal(SIGPIPE, SIG_IGN);
        for (std::size_t written = 0; written < text.size();) {
            const ssize_t got = ::write(pipeEnds[1], text.data() + written, text.size() - written);
            if (got <= 0 && errno != EINTR)
                break;
            written += got > 0 ? static_cast<std::size_t>(got) : 0;
        }
        ::close(pipeEnds[1]);
        ::signal(SIGPIPE, previous);
    }
    int status = 0;
    Outcome outcome;
    // The program ends by itself; the bound is for a fault only.
    const bool ended = WaitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 60'000);
    // The child is killed so that it does not outlive the test; the outcome keeps its initial
    // status of -1.
    if (!ended) {
        StopChild(child, SIGKILL);
        ADD_FAILURE() << "krx45d-report did not end";
        return outcome;
    }
    // A death by signal is reported the way a shell does it: 128 plus the number, so SIGKILL (9)
    // gives 137.
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    outcome.out = FileText(start.standardOutput);
    outcome.err = FileText(start.standardError);
    return outcome;
}

// The log has a fixed name, so a second call in the same test overwrites the first one's lines.
std::vector<Row> ReportTest::Csv(const std::vector<std::string>& lines, std::vector<std::string> arguments) const {
    arguments.push_back("--csv");
    arguments.push_back(Write("log.csv", Log(lines)).string());
    const Outcome outcome = Run(arguments);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    return CsvRows(outcome.out);
}

}  // namespace report_test
