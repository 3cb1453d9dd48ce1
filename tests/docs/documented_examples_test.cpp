// The shell examples of the README and the manual pages, run as a user who
// follows one document from the top would paste them: in order, in one
// folder with the built programs under build/ and on PATH, in a home of the
// test's own. The examples are the README's sh blocks and the .EX (or .nf)
// blocks of a manual page's EXAMPLES section. A block says what it needs in a comment
// on the line before it:
//   <!-- example: meter, broker, display; until CONDITION -->   (Markdown)
//   .\" example: meter; until CONDITION                          (manual page, before .EX)
//   <!-- not run: REASON -->  or  .\" not run: REASON
// meter: a simulated meter on COM9; broker: a broker on 127.0.0.1, with the
// example's broker.example.net, ports 1883 and 8883, password and CA file
// replaced by the test broker's; display: a private X server. A block with
// `until` keeps running, as a program started from a terminal does, until
// the shell condition holds in its folder; then it gets Ctrl+C. Any other
// block must end by itself with status 0.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "MqttBroker.h"
#include "Polling.h"
#include "ScratchFolder.h"
#include "SimulatedMeter.h"
#include "TextFile.h"
#include "X11Session.h"

namespace fs = std::filesystem;

namespace {

constexpr int BlockBoundMs = 60000;

struct Example {
    int line = 0;  // of the block's first line of code
    std::string code;
    bool run = true;
    std::string notRunReason;
    std::set<std::string> needs;
    std::string until;
};

std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Fills the example's marks from the comment text after "example:" or
// "not run:"; false when the comment is neither.
bool ReadMark(const std::string& comment, Example& example) {
    static const std::regex notRun(R"(^not run:\s*(.*)$)");
    static const std::regex marked(R"(^example:([^;]*)(;\s*until\s+(.+))?$)");
    std::smatch match;
    const std::string text = Trim(comment);
    if (std::regex_match(text, match, notRun)) {
        example.run = false;
        example.notRunReason = Trim(match[1]);
        return true;
    }
    if (!std::regex_match(text, match, marked))
        return false;
    std::istringstream needs(match[1].str());
    for (std::string need; std::getline(needs, need, ',');)
        if (!Trim(need).empty())
            example.needs.insert(Trim(need));
    example.until = Trim(match[3]);
    return true;
}

// Fenced blocks of sh, bash or shell, with the mark of the line before.
std::vector<Example> MarkdownExamples(const std::string& text) {
    static const std::regex mark(R"(^<!--(.*)-->\s*$)");
    std::vector<Example> examples;
    const std::vector<std::string> lines = Lines(text);
    std::string before;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (!line.starts_with("```")) {
            if (!Trim(line).empty())
                before = line;
            continue;
        }
        const std::string language = Trim(line.substr(3));
        std::size_t end = i + 1;
        while (end < lines.size() && !lines[end].starts_with("```"))
            ++end;
        if (language == "sh" || language == "bash" || language == "shell") {
            Example example;
            example.line = static_cast<int>(i) + 2;
            std::smatch match;
            if (std::regex_match(before, match, mark) && !ReadMark(match[1], example))
                ADD_FAILURE() << "line " << i << ": a comment before a shell block that is no mark: " << before;
            for (std::size_t j = i + 1; j < end; ++j)
                example.code += lines[j] + "\n";
            examples.push_back(example);
        }
        i = end;
        before.clear();
    }
    return examples;
}

// roff's escapes as the manual pages use them in examples.
std::string RoffText(std::string line) {
    static const std::pair<const char*, const char*> escapes[] = {
        {R"(\-)", "-"}, {R"(\(aq)", "'"}, {R"(\(dq)", "\""}, {R"(\(ti)", "~"}, {R"(\&)", ""}, {R"(\e)", "\\"},
    };
    for (const auto& [escape, plain] : escapes)
        for (std::size_t at; (at = line.find(escape)) != std::string::npos;)
            line.replace(at, std::string(escape).size(), plain);
    return line;
}

// The .EX ... .EE (or .nf ... .fi) blocks of the EXAMPLES section, with the
// mark of the comment line before. Elsewhere such blocks show files and output.
std::vector<Example> ManualExamples(const std::string& text) {
    std::vector<Example> examples;
    const std::vector<std::string> lines = Lines(text);
    std::string before;
    bool inExamples = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].starts_with(".SH "))
            inExamples = lines[i] == ".SH EXAMPLES" || lines[i] == ".SH EXAMPLE";
        const std::string end = lines[i] == ".EX" ? ".EE" : lines[i] == ".nf" ? ".fi" : "";
        if (!inExamples || end.empty()) {
            before = lines[i];
            continue;
        }
        Example example;
        example.line = static_cast<int>(i) + 2;
        if (before.starts_with(".\\\"") && !ReadMark(before.substr(3), example))
            ADD_FAILURE() << "line " << i << ": a comment before an example that is no mark: " << before;
        for (++i; i < lines.size() && lines[i] != end; ++i)
            example.code += RoffText(lines[i]) + "\n";
        examples.push_back(example);
    }
    return examples;
}

std::string ReplaceAll(std::string text, const std::string& pattern, const std::string& by) {
    return std::regex_replace(text, std::regex(pattern), by);
}

// The example's broker, ports, password and CA file become the test broker's.
std::string AtTestBroker(std::string code, const MqttBroker& broker, const fs::path& caFile) {
    code = ReplaceAll(code, R"(broker\.example\.net)", "127.0.0.1");
    code = ReplaceAll(code, R"(\b1883\b)", std::to_string(broker.Port()));
    code = ReplaceAll(code, R"(\b8883\b)", std::to_string(broker.TlsPort()));
    code = ReplaceAll(code, "the-broker-password", MqttBroker::Password);
    return ReplaceAll(code, R"(\bbroker-ca\.crt\b)", caFile.string());
}

// The folder a user works in: the built programs where the source tree's
// build/ has them, and on PATH by their installed names.
struct Workplace {
    fs::path home;
    fs::path work;
    fs::path bin;
};

Workplace MakeWorkplace(const fs::path& root) {
    Workplace place{root / "home", root / "work", root / "bin"};
    const std::pair<const char*, const char*> programs[] = {
        {KRX45D_PROGRAM, "build/krx45d"},
        {KRX45D_REPORT, "build/report/krx45d-report"},
        {KRX45D_METER, "build/tools/meter/krx45d-meter"},
    };
    for (const fs::path& folder : {place.home, place.work, place.bin})
        fs::create_directories(folder);
    for (const auto& [program, there] : programs) {
        fs::create_directories((place.work / there).parent_path());
        fs::create_symlink(program, place.work / there);
        fs::create_symlink(program, place.bin / fs::path(there).filename());
    }
    return place;
}

// A shell child in a PID namespace of its own: whatever a block leaves
// running in the background ends with it, and all of it dies with the test.
// The namespace's first process runs the block, then ends what is left in
// the background the way a terminal's close would, and waits for it.
class BlockRun {
public:
    BlockRun(const Workplace& place, const std::string& code, const fs::path& output, const std::string& display) {
        static const char wrapper[] =
            "bash -e -o pipefail -c \"$1\"; status=$?\n"
            "kill -TERM -1 2>/dev/null\n"
            "for _ in $(seq 100); do kill -0 -1 2>/dev/null || break; sleep 0.1; done\n"
            "kill -KILL -1 2>/dev/null\n"
            "exit $status\n";
        ChildStart start;
        start.command = {"unshare"};
        if (geteuid() != 0)
            start.command.insert(start.command.end(), {"--user", "--map-current-user"});
        start.command.insert(start.command.end(),
                             {"--pid", "--fork", "--kill-child", "bash", "-c", wrapper, "block", code});
        start.workingDirectory = place.work;
        start.setEnvironment = {{"HOME", place.home.string()},
                                {"PATH", place.bin.string() + ":" + std::getenv("PATH")},
                                {"LC_ALL", "C.UTF-8"}};
        start.unsetEnvironment = {"XDG_CONFIG_HOME", "KRX45D_MQTT_PASSWORD", "DISPLAY", "WAYLAND_DISPLAY",
                                  "QT_QPA_PLATFORM"};
        if (!display.empty())
            start.setEnvironment["DISPLAY"] = display;
        start.standardOutput = output;
        start.standardError = output.string() + ".err";
        pid_ = StartChild(start);
    }
    ~BlockRun() {
        if (!status_)
            StopChild(pid_, SIGKILL);
    }
    BlockRun(const BlockRun&) = delete;
    BlockRun& operator=(const BlockRun&) = delete;

    bool Ended() {
        int status = 0;
        if (!status_ && waitpid(pid_, &status, WNOHANG) == pid_)
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return status_.has_value();
    }
    std::optional<int> WaitForEnd() {
        WaitUntil([this] { return Ended(); }, BlockBoundMs);
        return status_;
    }
    // Ctrl+C in the terminal: SIGINT to the whole foreground group.
    void Interrupt() const { kill(-pid_, SIGINT); }

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

bool Holds(const Workplace& place, const std::string& condition) {
    ChildStart start;
    start.command = {"bash", "-c", condition};
    start.workingDirectory = place.work;
    start.setEnvironment = {{"HOME", place.home.string()}};
    start.standardOutput = "/dev/null";
    start.standardError = "/dev/null";
    const pid_t child = StartChild(start);
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Document {
    std::string path;
};

void PrintTo(const Document& d, std::ostream* os) { *os << d.path; }

// The READMEs and every manual page, those added later too.
std::vector<Document> Documents() {
    std::vector<Document> documents{{KRX45D_SOURCE_DIR "/README.md"},
                                    {KRX45D_SOURCE_DIR "/tools/package/README.package.md"}};
    std::vector<std::string> pages;
    for (const auto& entry : fs::directory_iterator(KRX45D_SOURCE_DIR "/tools/package/man"))
        if (entry.path().extension() == ".1")
            pages.push_back(entry.path().string());
    std::sort(pages.begin(), pages.end());
    for (const std::string& page : pages)
        documents.push_back({page});
    return documents;
}

std::string TestName(const Document& d) {
    return std::regex_replace(fs::path(d.path).filename().string(), std::regex("[^A-Za-z0-9]"), "_");
}

class DocumentedExamples : public ::testing::TestWithParam<Document> {};

TEST_P(DocumentedExamples, RunAsDocumented) {
    const fs::path path = GetParam().path;
    const std::string text = FileText(path);
    ASSERT_FALSE(text.empty()) << path;
    const std::vector<Example> examples = path.extension() == ".md" ? MarkdownExamples(text) : ManualExamples(text);
    // The guide a newcomer follows must have examples that run.
    const bool readme = path.filename() == "README.md";
    if (readme) {
        ASSERT_FALSE(examples.empty()) << path << " has no shell examples";
    }

    ScratchFolder scratch("docs-examples");
    const Workplace place = MakeWorkplace(scratch.Path());
    {
        BlockRun probe(place, "true", scratch.Path() / "probe.out", "");
        ASSERT_EQ(probe.WaitForEnd(), 0) << "the examples run in a PID namespace of their own, which unshare could "
                                            "not make here: "
                                         << FileText(scratch.Path() / "probe.out.err");
    }
    int run = 0;
    for (const Example& example : examples) {
        SCOPED_TRACE(path.filename().string() + ":" + std::to_string(example.line));
        if (!example.run) {
            EXPECT_FALSE(example.notRunReason.empty()) << "a block left out without a reason";
            continue;
        }
        for (const std::string& need : example.needs)
            ASSERT_TRUE(need == "meter" || need == "broker" || need == "display") << "unknown need: " << need;
        ++run;
        std::unique_ptr<SimulatedMeter> meter;
        if (example.needs.contains("meter")) {
            meter = std::make_unique<SimulatedMeter>(place.home / ".config", scratch.Path() / "meter.log",
                                                     std::vector<std::string>{"--port", "COM9"});
            ASSERT_TRUE(meter->Ready());
        }
        std::unique_ptr<MqttBroker> broker;
        std::string code = example.code;
        if (example.needs.contains("broker")) {
            broker = std::make_unique<MqttBroker>(scratch.Path() / ("broker" + std::to_string(run)));
            ASSERT_TRUE(broker->Running());
            code = AtTestBroker(code, *broker, broker->CaFile());
        }
        std::unique_ptr<e2e::X11Session> x11;
        if (example.needs.contains("display"))
            x11 = std::make_unique<e2e::X11Session>(1280, 1024);

        const fs::path output = scratch.Path() / ("block" + std::to_string(run) + ".out");
        BlockRun block(place, code, output, x11 ? x11->Display() : "");
        auto said = [&] {
            return "\n" + code + "--- output:\n" + FileText(output) + FileText(output.string() + ".err") +
                   "--- a block that needs a meter, a broker or a display, or cannot run here, says so on the line "
                   "before it (docs/developing.md)\n";
        };
        if (example.until.empty()) {
            EXPECT_EQ(block.WaitForEnd(), 0) << said();
            continue;
        }
        ASSERT_TRUE(WaitUntil([&] { return block.Ended() || Holds(place, example.until); }, BlockBoundMs))
            << "never: " << example.until << said();
        ASSERT_FALSE(block.Ended()) << "ended before " << example.until << said();
        block.Interrupt();
        const std::optional<int> status = block.WaitForEnd();
        EXPECT_TRUE(status == 0 || status == 128 + SIGINT) << "status " << status.value_or(-1) << said();
    }
    if (readme) {
        EXPECT_GT(run, 0) << "every example left out";
    }
}

INSTANTIATE_TEST_SUITE_P(Documents, DocumentedExamples, ::testing::ValuesIn(Documents()),
                         [](const ::testing::TestParamInfo<Document>& info) { return TestName(info.param); });

}  // namespace
