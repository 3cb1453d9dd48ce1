// The reading log (--log FILE) of the whole program under Xvfb, fed by the
// simulated meter: one CSV line per accepted reply, nothing for the others.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "Polling.h"
#include "SimulatedMeter.h"
#include "TextFile.h"
#include "WholeProgram.h"

namespace {

namespace fs = std::filesystem;

const std::string Header = "time,level_dB,register,port";

struct LogLine {
    std::string time;
    std::string decibels;
    int reading = -1;
    std::string port;
};

// A reading line: local time with milliseconds and offset, dB with one
// decimal, the register value, the port.
std::optional<LogLine> ParseLogLine(const std::string& line) {
    static const std::regex format(
        R"(^(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d),(\d+\.\d),(\d+),(COM\d+)$)");
    std::smatch match;
    if (!std::regex_match(line, match, format))
        return std::nullopt;
    return LogLine{match[1], match[2], std::stoi(match[3]), match[4]};
}

// The program with a meter answering 654 on COM9; each test starts the program
// with the log arguments it needs.
class ReadingLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        meter_ = &program_.StartMeter("COM9", {"--values", "654"});
        ASSERT_TRUE(meter_->Ready());
    }

    // Starts the program and waits for its window.
    void StartProgram(const std::vector<std::string>& arguments) {
        ASSERT_TRUE(program_.StartAndWaitForWindow(arguments));
    }

    bool WaitForReadout(const std::string& expected) { return program_.WaitForReadout(expected); }

    // The meter answers the value until the program has taken it.
    void Answer(int value) { ASSERT_TRUE(meter_->Answer(value, StateWaitMs)) << value; }

    // Silences the meter and waits for two requests after it: every cycle
    // that got a reply, and its log line, has ended by then.
    void Silence() {
        const std::optional<std::size_t> silent = meter_->SetMode("silent");
        ASSERT_TRUE(silent.has_value());
        ASSERT_TRUE(meter_
                        ->WaitForEvents(
                            *silent + 1, 2, [](const MeterEvent& e) { return e.kind == "request"; }, StateWaitMs)
                        .has_value());
    }

    // The readings of every complete reply the meter sent, in order.
    std::vector<int> RepliedReadings() const {
        std::vector<int> readings;
        for (const MeterEvent& event : meter_->Events())
            if (event.kind == "reply" && event.Reading())
                readings.push_back(*event.Reading());
        return readings;
    }

    // Checks every reading line and returns their register values.
    static std::vector<int> LoggedReadings(const std::vector<std::string>& lines) {
        std::vector<int> readings;
        std::string lastTime;
        for (const std::string& line : lines) {
            const std::optional<LogLine> parsed = ParseLogLine(line);
            EXPECT_TRUE(parsed.has_value()) << line;
            if (!parsed)
                continue;
            EXPECT_EQ(parsed->port, "COM9");
            EXPECT_GT(parsed->time, lastTime) << "times do not increase at " << line;
            lastTime = parsed->time;
            readings.push_back(parsed->reading);
        }
        return readings;
    }

    WholeProgram program_;
    const fs::path root_ = program_.Root();
    const fs::path log_ = root_ / "readings.csv";
    SimulatedMeter* meter_ = nullptr;
};

// Out-of-range readings change no digit but are logged all the same, and a
// reading that repeats gives a line each time.
TEST_F(ReadingLogTest, LogsEveryAcceptedReadingInOrder) {
    StartProgram({"--log", log_.string()});
    ASSERT_TRUE(WaitForReadout("65.4"));
    for (int value : {120, 65535, 1309, 1309, 5, 654})
        Answer(value);
    Silence();

    const std::vector<std::string> lines = Lines(FileText(log_));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), Header);
    const std::vector<int> logged = LoggedReadings({lines.begin() + 1, lines.end()});
    EXPECT_EQ(logged, RepliedReadings());
    for (int value : {120, 65535, 1309, 5})
        EXPECT_NE(std::find(logged.begin(), logged.end(), value), logged.end()) << value;
    // The level in dB beside each register value.
    for (const char* line :
         {",12.0,120,COM9\n", ",6553.5,65535,COM9\n", ",130.9,1309,COM9\n", ",0.5,5,COM9\n", ",65.4,654,COM9\n"})
        EXPECT_NE(FileText(log_).find(line), std::string::npos) << line;
    EXPECT_TRUE(program_.ProgramErrors().empty()) << program_.Errors();
    // Created with the user's umask, which the program inherits from here.
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(fs::status(log_).permissions(), static_cast<fs::perms>(0666 & ~mask));
}

// Replies of the wrong length, with a bad CRC or from another station,
// exceptions and silence are no readings: they give no line, and the reading
// they would carry never shows up in the log.
TEST_F(ReadingLogTest, FaultyRepliesGiveNoLine) {
    StartProgram({"--log", log_.string()});
    ASSERT_TRUE(WaitForReadout("65.4"));
    constexpr int Faulty = 777;
    int next = 500;
    for (const std::string mode : {"partial 9", "extra 2", "badcrc", "other-station 11", "exception 2", "silent"}) {
        SCOPED_TRACE(mode);
        const std::optional<std::size_t> changed =
            meter_->Command("mode " + mode + "\n" + std::to_string(Faulty) + "\n", "mode");
        ASSERT_TRUE(changed.has_value());
        ASSERT_TRUE(meter_
                        ->WaitForEvents(
                            *changed + 1, 3, [](const MeterEvent& e) { return e.kind == "request"; }, StateWaitMs)
                        .has_value());
        ASSERT_TRUE(meter_->Command("mode normal\n" + std::to_string(++next) + "\n", "mode").has_value());
        ASSERT_TRUE(meter_->WaitForReadings(0, next, 2, StateWaitMs).has_value());
    }
    Silence();

    const std::vector<std::string> lines = Lines(FileText(log_));
    ASSERT_FALSE(lines.empty());
    const std::vector<int> logged = LoggedReadings({lines.begin() + 1, lines.end()});
    EXPECT_EQ(std::find(logged.begin(), logged.end(), Faulty), logged.end());
    // A bad CRC or another station still sends 11 bytes that carry Faulty.
    std::vector<int> wellFormed = RepliedReadings();
    wellFormed.erase(std::remove(wellFormed.begin(), wellFormed.end(), Faulty), wellFormed.end());
    EXPECT_EQ(logged, wellFormed);
}

const std::string EarlierLines = Header + "\n2026-01-02T03:04:05.678+00:00,65.4,654,COM9\n";
// Part of a line, as a pulled plug leaves it.
const std::string PartOfALine = "2026-01-02T03:04:05.878+00:00,50.";

struct AppendCase {
    const char* name;
    std::string earlier;  // the log as the program finds it
    std::string kept;     // what the log begins with afterwards
};

void PrintTo(const AppendCase& c, std::ostream* os) { *os << c.name; }

class AppendedLogTest : public ReadingLogTest, public ::testing::WithParamInterface<AppendCase> {};

// An existing log is appended to. A power cut may have left it with part of
// a line, or with the NUL bytes ext4 leaves where data was to go: the damaged
// line is ended, and each new reading is a whole line of its own.
TEST_P(AppendedLogTest, AnExistingLogIsAppendedToWithEachReadingALineOfItsOwn) {
    std::ofstream(log_, std::ios::binary) << GetParam().earlier;
    StartProgram({"--log", log_.string()});
    ASSERT_TRUE(WaitForReadout("65.4"));
    Answer(800);
    Silence();

    const std::string text = FileText(log_);
    const std::string& kept = GetParam().kept;
    ASSERT_EQ(text.substr(0, kept.size()), kept);
    const std::vector<int> logged = LoggedReadings(Lines(text.substr(kept.size())));
    EXPECT_EQ(logged, RepliedReadings());
}

INSTANTIATE_TEST_SUITE_P(
    Tails, AppendedLogTest,
    ::testing::Values(AppendCase{"Whole", EarlierLines, EarlierLines},
                      AppendCase{"UnfinishedLine", EarlierLines + PartOfALine, EarlierLines + PartOfALine + "\n"},
                      AppendCase{"NulBytes", EarlierLines + std::string(512, '\0'), EarlierLines},
                      AppendCase{"UnfinishedLineAndNulBytes", EarlierLines + PartOfALine + std::string(5000, '\0'),
                                 EarlierLines + PartOfALine + "\n"}),
    [](const ::testing::TestParamInfo<AppendCase>& info) { return info.param.name; });

TEST_F(ReadingLogTest, DashWritesTheLogToStandardOutput) {
    StartProgram({"--log", "-"});
    Answer(800);
    Silence();

    const std::vector<std::string> lines = Lines(program_.Output());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), Header);
    EXPECT_EQ(LoggedReadings({lines.begin() + 1, lines.end()}), RepliedReadings());
}

// A log that cannot be opened (a missing folder) or written (a full disk) is
// reported once, with the path and the reason, and the readout goes on.
TEST_F(ReadingLogTest, ALogThatCannotBeWrittenIsReportedOnceAndTheDisplayGoesOn) {
    const struct {
        fs::path path;
        std::string reason;
    } cases[] = {{root_ / "missing" / "readings.csv", "No such file or directory"},
                 {"/dev/full", "No space left on device"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        StartProgram({"--log", c.path.string()});
        ASSERT_TRUE(WaitForReadout("65.4"));
        Answer(800);
        EXPECT_TRUE(WaitForReadout("80.0"));
        Answer(654);
        EXPECT_TRUE(WaitForReadout("65.4"));
        const std::vector<std::string> errors = program_.ProgramErrors();
        ASSERT_EQ(errors.size(), 1u) << program_.Errors();
        EXPECT_NE(errors[0].find(c.path.string()), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find(c.reason), std::string::npos) << errors[0];
        program_.PressPower();
        ASSERT_TRUE(program_.Session().WaitForNoWindow("Form_main", StateWaitMs));
    }
    EXPECT_FALSE(fs::exists(root_ / "missing"));
}

}  // namespace
