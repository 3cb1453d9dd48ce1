// Soak run: the real program polls the simulated meter at its default
// settings for a given time while the meter switches between normal, silent,
// partial and late replies and its pseudo-terminal is pulled and plugged back
// twice. Prints a summary table; exits 1 when a check fails.
//
// Usage: krx45d-soak [seconds (1800)] [seconds per phase (10)] [output folder]
// The soak test (ctest -C soak -L soak) runs it for KRX45D_SOAK_SECONDS.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Polling.h"
#include "SimulatedMeter.h"
#include "SoakArguments.h"
#include "TextFile.h"
#include "WholeProgram.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int EchoWaitMs = 5000;
// The title of every message box of the program.
const char* const BoxTitle = "krx45d";
// Late replies come after the cycle's 100 ms wait and before the next
// cycle empties the input queue, so the program never takes them.
const std::vector<std::string> FaultModes = {"silent", "partial 10", "late 150"};

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A reading and the digits it shows.
struct Reading {
    int value;
    const char* shown;
};

// Readings that between them show every digit picture the readout can show
// (left 1 ... 9, middle 0 ... 9 with the point and 0 ... 3 plain, right
// 0 ... 9), so that each picture is decoded at its size within the first
// minute and later memory figures compare like with like.
const std::vector<Reading> WarmUpReadings = {
    {901, "90.1"}, {812, "81.2"}, {723, "72.3"}, {634, "63.4"}, {545, "54.5"}, {456, "45.6"}, {367, "36.7"},
    {278, "27.8"}, {389, "38.9"}, {290, "29.0"}, {1000, "100"}, {1110, "111"}, {1220, "122"}, {1300, "130"},
};

// The phases' readings in turn, each unlike the one before.
const std::vector<Reading> PhaseReadings = {
    {300, "30.0"}, {437, "43.7"}, {574, "57.4"}, {711, "71.1"}, {848, "84.8"}, {985, "98.5"}, {1122, "112"},
};

const Reading& PhaseReading(int phase) { return PhaseReadings[static_cast<std::size_t>(phase) % PhaseReadings.size()]; }

// A field of /proc/<pid>/status in kB, or -1.
long StatusKb(pid_t pid, const std::string& field) {
    const std::vector<std::string> lines = LinesWith(FileText("/proc/" + std::to_string(pid) + "/status"), field + ":");
    return lines.empty() ? -1 : std::stol(lines.front().substr(field.size() + 1));
}

// How the readings came back after the meter answered again.
struct Recovery {
    std::string cause;
    int requests = -1;     // requests from the change to the first reply with the new reading
    double replyMs = -1;   // from the change to that reply in the log
    double screenMs = -1;  // from the change to the digits showing it
};

struct Figures {
    int faultPhases = 0;
    int faultPhasesHeld = 0;
    std::vector<Recovery> recoveries;
    int maxBoxes = 0;
    long hwmAfterMinuteKb = -1;
    long hwmEndKb = -1;
    long rssEndKb = -1;
    bool alive = true;
    double meterEndedAt = -1;  // seconds into the run, when something outside ended the meter
    std::optional<int> exitCode;
    std::size_t requests = 0;
    double seconds = 0;
};

class SoakRun {
public:
    SoakRun(const fs::path& folder, int seconds, int phaseSeconds)
        : folder_(folder), seconds_(seconds), phaseSeconds_(phaseSeconds) {}

    bool Start();
    bool WarmUp();
    void Run();
    void End();
    const Figures& Results() const { return figures_; }

private:
    bool Show(const Reading& reading);
    void RecoveryPhase(const std::string& cause, const std::string& command, const std::string& echoKind,
                       const Reading& reading);
    void FaultPhase(const std::string& mode, const Reading& next);
    void Hold(int seconds);
    void Sample();
    // Sticks at false: a program reaped once answers as running afterwards.
    void CheckAlive() { figures_.alive = figures_.alive && !program_.WaitForExit(0); }
    bool Going() const { return figures_.alive && figures_.meterEndedAt < 0; }
    double Elapsed() const { return MsSince(start_) / 1000; }
    std::size_t Requests(std::size_t first, std::size_t last) const;
    void SaveShot(const QImage& image, const std::string& name) const {
        e2e::X11Session::SavePng(image, folder_ / name);
    }
    // A line of the run's progress, after the seconds into the run.
    template <class... Figure>
    void Note(const char* format, Figure... figures) const {
        std::printf("%7.1f s  ", Elapsed());
        std::printf(format, figures...);
        std::fflush(stdout);
    }

    fs::path folder_;
    int seconds_;
    int phaseSeconds_;
    Clock::time_point start_;
    WholeProgram program_;
    SimulatedMeter* meter_ = nullptr;
    Reading shown_ = PhaseReading(0);
    Figures figures_;
};

bool SoakRun::Start() {
    meter_ = &program_.StartMeter("COM9", {"--values", std::to_string(shown_.value)});
    if (!meter_->Ready() || !program_.StartAndWaitForWindow())
        return false;
    start_ = Clock::now();
    return program_.WaitForReadout(shown_.shown, EchoWaitMs);
}

// The meter's reading, its reply and then the digits on the screen.
bool SoakRun::Show(const Reading& reading) {
    const std::optional<std::size_t> echo = meter_->SetValue(reading.value);
    return echo && meter_->WaitForReadings(*echo + 1, reading.value, 1, EchoWaitMs) &&
           program_.WaitForReadout(reading.shown, EchoWaitMs);
}

bool SoakRun::WarmUp() {
    return std::all_of(WarmUpReadings.begin(), WarmUpReadings.end(), [&](const Reading& r) { return Show(r); }) &&
           Show(shown_);
}

void SoakRun::Run() {
    const int replugAt[] = {seconds_ / 3, 2 * seconds_ / 3};
    int replugs = 0;
    int phase = 0;
    Hold(phaseSeconds_);
    while (Elapsed() < seconds_ && Going()) {
        const Reading& next = PhaseReading(++phase);
        if (replugs < 2 && Elapsed() >= replugAt[replugs]) {
            ++replugs;
            // The new reading is set in the same breath as the replug, so
            // that only the new port can deliver it.
            RecoveryPhase("replug", std::to_string(next.value) + "\nreplug", "replug", next);
            continue;
        }
        FaultPhase(FaultModes[static_cast<std::size_t>(figures_.faultPhases) % FaultModes.size()], next);
        RecoveryPhase("mode normal", "mode normal", "mode", next);
    }
}

// The meter takes the next phase's reading already; none of its faulty
// replies may bring it to the screen.
void SoakRun::FaultPhase(const std::string& mode, const Reading& next) {
    ++figures_.faultPhases;
    meter_->SetMode(mode);
    meter_->SetValue(next.value);
    Hold(phaseSeconds_);
    const std::string shown = program_.Readout();
    if (shown == shown_.shown)
        ++figures_.faultPhasesHeld;
    else
        SaveShot(program_.Shot(), "fault-" + std::to_string(figures_.faultPhases) + ".png");
    Note("%-12s kept %-5s  shown %s\n", mode.c_str(), shown_.shown, shown.c_str());
}

// A command after which the meter answers with the reading again: how many
// requests and how long until its reply and the digits showing it.
void SoakRun::RecoveryPhase(const std::string& cause, const std::string& command, const std::string& echoKind,
                            const Reading& reading) {
    const Clock::time_point changed = Clock::now();
    const std::optional<std::size_t> echo = meter_->Command(command, echoKind);
    if (echo) {
        Recovery recovery{cause};
        if (const std::optional<std::size_t> reply = meter_->WaitForReadings(*echo + 1, reading.value, 1, EchoWaitMs)) {
            recovery.replyMs = MsSince(changed);
            recovery.requests = static_cast<int>(Requests(*echo, *reply));
        }
        if (program_.WaitForReadout(reading.shown, EchoWaitMs))
            recovery.screenMs = MsSince(changed);
        else
            SaveShot(program_.Shot(), "recovery-" + std::to_string(figures_.recoveries.size() + 1) + ".png");
        shown_ = reading;
        figures_.recoveries.push_back(recovery);
        Note("%-12s value %-5s  requests %d  reply %.0f ms  screen %.0f ms  RSS %ld kB\n", cause.c_str(), reading.shown,
             recovery.requests, recovery.replyMs, recovery.screenMs, StatusKb(program_.Pid(), "VmRSS"));
    }
    Hold(phaseSeconds_);
}

std::size_t SoakRun::Requests(std::size_t first, std::size_t last) const {
    const std::vector<MeterEvent>& events = meter_->Events();
    return static_cast<std::size_t>(std::count_if(events.begin() + static_cast<long>(first),
                                                  events.begin() + static_cast<long>(last),
                                                  [](const MeterEvent& e) { return e.kind == "request"; }));
}

// Watches the program once a second for the given time.
void SoakRun::Hold(int seconds) {
    WaitUntil([&] { return !Going(); }, seconds * 1000,
              [&] {
                  SleepMs(1000);
                  Sample();
              });
}

void SoakRun::Sample() {
    CheckAlive();
    if (figures_.meterEndedAt < 0 && !meter_->Running()) {
        figures_.meterEndedAt = Elapsed();
        Note("%s\n", "the simulated meter has ended: the run stops here");
    }
    if (!Going())
        return;
    const int boxes = static_cast<int>(program_.Session().Windows(BoxTitle).size());
    if (boxes > figures_.maxBoxes) {
        figures_.maxBoxes = boxes;
        Note("%d message boxes\n", boxes);
        SaveShot(program_.Session().Screenshot(), "boxes-" + std::to_string(boxes) + ".png");
    }
    if (figures_.hwmAfterMinuteKb < 0 && Elapsed() >= 60)
        figures_.hwmAfterMinuteKb = StatusKb(program_.Pid(), "VmHWM");
}

// Reads the last figures, then ends the run with a press on the power symbol.
void SoakRun::End() {
    figures_.seconds = Elapsed();
    CheckAlive();
    figures_.hwmEndKb = StatusKb(program_.Pid(), "VmHWM");
    figures_.rssEndKb = StatusKb(program_.Pid(), "VmRSS");
    figures_.requests = Requests(0, meter_->Events().size());
    SaveShot(program_.Shot(), "end.png");
    if (figures_.alive)
        figures_.exitCode = program_.EndWithPowerSymbol();
}

// A line of the summary; figures without a goal have no verdict.
struct SummaryRow {
    std::string check;
    std::string figure;
    std::optional<bool> good;
};

std::string Whole(double value, const char* unit) { return std::to_string(static_cast<int>(value)) + unit; }

bool PrintSummary(const Figures& f) {
    int worstRequests = 0, failedRecoveries = 0, replugs = 0;
    double worstReplyMs = 0, worstScreenMs = 0, worstReplugMs = 0;
    for (const Recovery& r : f.recoveries) {
        const bool recovered = r.requests >= 1 && r.requests <= 2 && r.screenMs >= 0;
        failedRecoveries += recovered ? 0 : 1;
        worstRequests = std::max(worstRequests, r.requests);
        worstScreenMs = std::max(worstScreenMs, r.screenMs - r.replyMs);
        if (r.cause == "replug") {
            ++replugs;
            worstReplugMs = std::max(worstReplugMs, r.replyMs);
        } else {
            worstReplyMs = std::max(worstReplyMs, r.replyMs);
        }
    }
    const double cycleMs = f.requests > 0 ? f.seconds * 1000 / static_cast<double>(f.requests) : 0;
    const double growth = f.hwmAfterMinuteKb > 0 ? 100.0 * static_cast<double>(f.hwmEndKb - f.hwmAfterMinuteKb) /
                                                       static_cast<double>(f.hwmAfterMinuteKb)
                                                 : 0;
    const std::string exit = f.exitCode ? std::to_string(*f.exitCode) : "none";
    const std::vector<SummaryRow> rows = {
        {"run length", Whole(f.seconds, " s"), {}},
        {"poll requests, mean cycle", std::to_string(f.requests) + ", " + Whole(cycleMs, " ms"), {}},
        {"simulated meter ran to the end", f.meterEndedAt < 0 ? "yes" : "ended at " + Whole(f.meterEndedAt, " s"),
         f.meterEndedAt < 0},
        {"no crash; power press ends with exit code 0", f.alive ? "alive, exit " + exit : "ended early",
         f.alive && f.exitCode == std::optional<int>(0)},
        {"peak RSS (VmHWM) after 1 min -> end",
         std::to_string(f.hwmAfterMinuteKb) + " -> " + std::to_string(f.hwmEndKb) + " kB (" +
             std::to_string(growth).substr(0, 4) + " %)",
         f.hwmAfterMinuteKb > 0 && growth <= 5.0},
        {"RSS at end", std::to_string(f.rssEndKb) + " kB", {}},
        {"recoveries (mode normal, replug)",
         std::to_string(f.recoveries.size()) + ", " + std::to_string(failedRecoveries) + " late or missing",
         failedRecoveries == 0},
        {"most requests to the first reading (<= 2)", std::to_string(worstRequests),
         worstRequests >= 1 && worstRequests <= 2},
        {"slowest reply after mode normal", Whole(worstReplyMs, " ms"), {}},
        {"replugs; slowest reply after one (<= 2 cycles)", std::to_string(replugs) + "; " + Whole(worstReplugMs, " ms"),
         replugs == 2 && worstReplugMs <= 2 * cycleMs},
        {"slowest on screen after its reply (<= 2 cycles)", Whole(worstScreenMs, " ms"), worstScreenMs <= 2 * cycleMs},
        {"fault phases with the reading kept",
         std::to_string(f.faultPhasesHeld) + " of " + std::to_string(f.faultPhases),
         f.faultPhasesHeld == f.faultPhases},
        {"most message boxes at once", std::to_string(f.maxBoxes), f.maxBoxes == 0},
    };
    std::printf("\n%-50s %-30s %s\n", "check", "figure", "verdict");
    bool passed = true;
    for (const SummaryRow& row : rows) {
        if (!row.good) {
            std::printf("%-50s %-30s\n", row.check.c_str(), row.figure.c_str());
            continue;
        }
        std::printf("%-50s %-30s %s\n", row.check.c_str(), row.figure.c_str(), *row.good ? "pass" : "FAIL");
        passed = passed && *row.good;
    }
    return passed;
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<SoakArguments> arguments = ReadSoakArguments(argc, argv, "krx45d-soak", 1800);
    if (!arguments)
        return 2;
    const auto& [seconds, phaseSeconds, folder] = *arguments;
    std::printf("soak: %d s, %d s per phase, output in %s\n", seconds, phaseSeconds, folder.c_str());
    SoakRun run(folder, seconds, phaseSeconds);
    if (!run.Start()) {
        std::fprintf(stderr, "soak: the program or the meter did not start\n");
        return 1;
    }
    if (!run.WarmUp()) {
        std::fprintf(stderr, "soak: the warm-up readings did not all show\n");
        return 1;
    }
    run.Run();
    run.End();
    return PrintSummary(run.Results()) ? 0 : 1;
}
