// Soak run: the real program polls the simulated meter at its default
// settings for a given time while the meter switches between normal, silent,
// partial and late replies and its pseudo-terminal is pulled and plugged back
// twice. Prints a summary table; exits 1 when a check fails.
//
// Usage: krx45d-soak [seconds (1800)] [seconds per phase (10)] [output folder]
// The soak test (ctest -C soak -L soak) runs it for KRX45D_SOAK_SECONDS.
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "SimulatedMeter.h"
#include "WholeProgram.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int EchoWaitMs = 5000;
// The title of every message box of the program.
const char* const BoxTitle = "krx45d";
// Late replies come after the cycle's 100 ms wait and before the next
// cycle empties the input queue, so the program never takes them.
const std::string LateMode = "late 150";
const std::vector<std::string> FaultModes = {"silent", "partial 10", LateMode};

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
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0)
            return std::stol(line.substr(field.size() + 1));
    return -1;
}

bool ProgramAlive(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == 0; }

// How the readings came back after the meter answered again.
struct Recovery {
    std::string cause;
    int requests = -1;     // requests from the change to the first reply with the new reading
    double replyMs = -1;   // from the change to that reply in the log
    double screenMs = -1;  // from the change to the digits showing it
};

struct Figures {
    int phases = 0;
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
    void NormalPhase(const Reading& reading);
    void ReplugPhase(const Reading& reading);
    void FaultPhase(const std::string& mode, const Reading& next);
    void MeasureRecovery(const std::string& cause, std::size_t changeIndex, Clock::time_point changed,
                         const Reading& reading);
    bool WaitForScreen(const Reading& reading) { return program_.WaitForReadout(reading.shown, EchoWaitMs); }
    bool Going() const { return figures_.alive && figures_.meterEndedAt < 0; }
    void Hold(int seconds);
    void Sample();
    void SaveShot(const std::string& name);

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
    return WaitForScreen(shown_);
}

bool SoakRun::WarmUp() {
    for (const Reading& reading : WarmUpReadings) {
        const std::optional<std::size_t> echo = meter_->SetValue(reading.value);
        if (!echo || !meter_->WaitForReadings(*echo + 1, reading.value, 1, EchoWaitMs) || !WaitForScreen(reading))
            return false;
    }
    const std::optional<std::size_t> echo = meter_->SetValue(shown_.value);
    return echo && WaitForScreen(shown_);
}

void SoakRun::Run() {
    const int replugAt[] = {seconds_ / 3, 2 * seconds_ / 3};
    int replugs = 0;
    int phase = 0;
    Hold(phaseSeconds_);
    while (MsSince(start_) < seconds_ * 1000.0 && Going()) {
        const Reading& next = PhaseReading(++phase);
        if (replugs < 2 && MsSince(start_) >= replugAt[replugs] * 1000.0) {
            ++replugs;
            ReplugPhase(next);
            continue;
        }
        FaultPhase(FaultModes[static_cast<std::size_t>(figures_.faultPhases) % FaultModes.size()], next);
        NormalPhase(next);
    }
}

void SoakRun::NormalPhase(const Reading& reading) {
    const Clock::time_point changed = Clock::now();
    const std::optional<std::size_t> echo = meter_->SetMode("normal");
    if (echo)
        MeasureRecovery("mode normal", *echo, changed, reading);
    Hold(phaseSeconds_);
}

// The new reading is set in the same breath as the replug, so that only the
// new port can deliver it.
void SoakRun::ReplugPhase(const Reading& reading) {
    const Clock::time_point changed = Clock::now();
    const std::optional<std::size_t> echo = meter_->Command(std::to_string(reading.value) + "\nreplug", "replug");
    if (echo)
        MeasureRecovery("replug", *echo, changed, reading);
    Hold(phaseSeconds_);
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
        SaveShot("fault-" + std::to_string(figures_.faultPhases) + ".png");
    std::printf("%7.1f s  %-12s kept %-5s  shown %s\n", MsSince(start_) / 1000, mode.c_str(), shown_.shown,
                shown.c_str());
    std::fflush(stdout);
}

void SoakRun::MeasureRecovery(const std::string& cause, std::size_t changeIndex, Clock::time_point changed,
                              const Reading& reading) {
    ++figures_.phases;
    Recovery recovery{cause};
    const std::optional<std::size_t> reply = meter_->WaitForReadings(changeIndex + 1, reading.value, 1, EchoWaitMs);
    if (reply) {
        recovery.replyMs = MsSince(changed);
        const std::vector<MeterEvent>& events = meter_->Events();
        recovery.requests = static_cast<int>(std::count_if(events.begin() + static_cast<long>(changeIndex),
                                                           events.begin() + static_cast<long>(*reply),
                                                           [](const MeterEvent& e) { return e.kind == "request"; }));
    }
    if (WaitForScreen(reading))
        recovery.screenMs = MsSince(changed);
    else
        SaveShot("recovery-" + std::to_string(figures_.phases) + ".png");
    shown_ = reading;
    figures_.recoveries.push_back(recovery);
    std::printf("%7.1f s  %-12s value %-5s  requests %d  reply %.0f ms  screen %.0f ms  RSS %ld kB\n",
                MsSince(start_) / 1000, cause.c_str(), reading.shown, recovery.requests, recovery.replyMs,
                recovery.screenMs, StatusKb(program_.Pid(), "VmRSS"));
    std::fflush(stdout);
}

// Watches the program once a second for the given time.
void SoakRun::Hold(int seconds) {
    const Clock::time_point end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end && Going()) {
        SleepMs(1000);
        Sample();
    }
}

void SoakRun::Sample() {
    figures_.alive = ProgramAlive(program_.Pid());
    if (figures_.meterEndedAt < 0 && !meter_->Running()) {
        figures_.meterEndedAt = MsSince(start_) / 1000;
        std::printf("%7.1f s  the simulated meter has ended: the run stops here\n", figures_.meterEndedAt);
    }
    if (!Going())
        return;
    const std::size_t boxes = program_.Session().Windows(BoxTitle).size();
    if (static_cast<int>(boxes) > figures_.maxBoxes) {
        figures_.maxBoxes = static_cast<int>(boxes);
        std::printf("%7.1f s  %zu message boxes\n", MsSince(start_) / 1000, boxes);
        e2e::X11Session::SavePng(program_.Session().Screenshot(),
                                 folder_ / ("boxes-" + std::to_string(boxes) + ".png"));
    }
    if (figures_.hwmAfterMinuteKb < 0 && MsSince(start_) >= 60000)
        figures_.hwmAfterMinuteKb = StatusKb(program_.Pid(), "VmHWM");
}

void SoakRun::SaveShot(const std::string& name) { e2e::X11Session::SavePng(program_.Shot(), folder_ / name); }

// Reads the last figures, then ends the run with a press on the power symbol.
void SoakRun::End() {
    figures_.seconds = MsSince(start_) / 1000;
    figures_.alive = ProgramAlive(program_.Pid());
    figures_.hwmEndKb = StatusKb(program_.Pid(), "VmHWM");
    figures_.rssEndKb = StatusKb(program_.Pid(), "VmRSS");
    const std::vector<MeterEvent>& events = meter_->Events();
    figures_.requests = static_cast<std::size_t>(
        std::count_if(events.begin(), events.end(), [](const MeterEvent& e) { return e.kind == "request"; }));
    SaveShot("end.png");
    if (figures_.alive) {
        program_.PressPower();
        figures_.exitCode = program_.WaitForExit();
    }
}

const char* Verdict(bool good) { return good ? "pass" : "FAIL"; }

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
    const bool memoryFlat = f.hwmAfterMinuteKb > 0 && growth <= 5.0;
    const bool replugsDone = replugs == 2;
    const bool screenInTime = worstScreenMs <= 2 * cycleMs;
    const bool readingsResume = failedRecoveries == 0 && replugsDone && worstReplugMs <= 2 * cycleMs && screenInTime;
    const bool displayHeld = f.faultPhasesHeld == f.faultPhases;
    const bool noBoxes = f.maxBoxes == 0;
    const bool ended = f.alive && f.exitCode == std::optional<int>(0);
    const bool meterLasted = f.meterEndedAt < 0;

    std::printf("\n%-50s %-30s %s\n", "check", "figure", "verdict");
    std::printf("%-50s %-30s\n", "run length", (std::to_string(static_cast<int>(f.seconds)) + " s").c_str());
    std::printf("%-50s %-30s\n", "poll requests, mean cycle",
                (std::to_string(f.requests) + ", " + std::to_string(static_cast<int>(cycleMs)) + " ms").c_str());
    const std::string meterFigure =
        meterLasted ? "yes" : "ended at " + std::to_string(static_cast<int>(f.meterEndedAt)) + " s";
    std::printf("%-50s %-30s %s\n", "simulated meter ran to the end", meterFigure.c_str(), Verdict(meterLasted));
    std::printf("%-50s %-30s %s\n", "no crash; power press ends with exit code 0",
                (f.alive ? "alive, exit " + (f.exitCode ? std::to_string(*f.exitCode) : std::string("none"))
                         : std::string("ended early"))
                    .c_str(),
                Verdict(ended));
    std::printf("%-50s %-30s %s\n", "peak RSS (VmHWM) after 1 min -> end",
                (std::to_string(f.hwmAfterMinuteKb) + " -> " + std::to_string(f.hwmEndKb) + " kB (" +
                 std::to_string(growth).substr(0, 4) + " %)")
                    .c_str(),
                Verdict(memoryFlat));
    std::printf("%-50s %-30s\n", "RSS at end", (std::to_string(f.rssEndKb) + " kB").c_str());
    std::printf(
        "%-50s %-30s %s\n", "recoveries (mode normal, replug)",
        (std::to_string(f.recoveries.size()) + ", " + std::to_string(failedRecoveries) + " late or missing").c_str(),
        Verdict(failedRecoveries == 0));
    std::printf("%-50s %-30s %s\n", "most requests to the first reading (<= 2)", std::to_string(worstRequests).c_str(),
                Verdict(worstRequests >= 1 && worstRequests <= 2));
    std::printf("%-50s %-30s\n", "slowest reply after mode normal",
                (std::to_string(static_cast<int>(worstReplyMs)) + " ms").c_str());
    std::printf("%-50s %-30s %s\n", "replugs; slowest reply after one (<= 2 cycles)",
                (std::to_string(replugs) + "; " + std::to_string(static_cast<int>(worstReplugMs)) + " ms").c_str(),
                Verdict(replugsDone && worstReplugMs <= 2 * cycleMs));
    std::printf("%-50s %-30s %s\n", "slowest on screen after its reply (<= 2 cycles)",
                (std::to_string(static_cast<int>(worstScreenMs)) + " ms").c_str(), Verdict(screenInTime));
    std::printf("%-50s %-30s %s\n", "fault phases with the reading kept",
                (std::to_string(f.faultPhasesHeld) + " of " + std::to_string(f.faultPhases)).c_str(),
                Verdict(displayHeld));
    std::printf("%-50s %-30s %s\n", "most message boxes at once", std::to_string(f.maxBoxes).c_str(), Verdict(noBoxes));
    return meterLasted && memoryFlat && readingsResume && displayHeld && noBoxes && ended;
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 1800;
    const int phaseSeconds = argc > 2 ? std::atoi(argv[2]) : 10;
    const fs::path folder = argc > 3 ? fs::path(argv[3]) : fs::temp_directory_path() / "krx45d-soak";
    if (seconds <= 0 || phaseSeconds <= 0) {
        std::fprintf(stderr, "usage: krx45d-soak [seconds] [seconds per phase] [output folder]\n");
        return 2;
    }
    fs::remove_all(folder);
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
