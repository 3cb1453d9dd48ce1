// Starts the bare Qt window (the reference) and the program in turn, RUNS
// rounds, and measures each from its start to its first frame on the screen:
// the time, the processor time the process used up to then (it is killed at
// once) and its peak resident memory. A third start of each round runs the
// program against the simulated meter until the frame after its first read,
// for the time from that read to the frame that shows the reading. Prints the
// medians, the ratios to the reference and the goals.
//
// The programs report their frames and reads as lines "NAME NANOSECONDS" on
// standard output (monotonic clock): the bare window by itself, the program
// through the platform layer when KRX45D_MILESTONE_FD says where.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"

namespace {

constexpr int MilestoneTimeoutMs = 20000;

// The milestones' clock: the steady clock is CLOCK_MONOTONIC on Linux.
long long NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double Milliseconds(const timeval& time) { return time.tv_sec * 1000.0 + time.tv_usec / 1000.0; }

struct Milestone {
    std::string name;
    long long ns;
};

// The lines a child writes into a pipe, one at a time.
class MilestoneReader {
public:
    explicit MilestoneReader(int fd) : fd_(fd) {}

    // Nothing once the child has closed the pipe or said nothing for the
    // whole limit.
    std::optional<Milestone> Next() {
        std::size_t end;
        while ((end = pending_.find('\n')) == std::string::npos) {
            pollfd waiting{fd_, POLLIN, 0};
            if (poll(&waiting, 1, MilestoneTimeoutMs) <= 0)
                return std::nullopt;
            char buffer[256];
            const ssize_t count = read(fd_, buffer, sizeof buffer);
            if (count <= 0)
                return std::nullopt;
            pending_.append(buffer, static_cast<std::size_t>(count));
        }
        std::istringstream line(pending_.substr(0, end));
        pending_.erase(0, end + 1);
        Milestone milestone;
        if (!(line >> milestone.name >> milestone.ns))
            return Next();
        return milestone;
    }

private:
    int fd_;
    std::string pending_;
};

// What one start measured, or the medians of many.
struct Figures {
    double paintMs;
    double cpuMs;
    double peakMb;
    double readingMs;  // from the first read to the next frame; 0 when not asked
};

// One start of PROGRAM, until its first frame or, when UntilReading, until
// the first frame after its first read.
std::optional<Figures> Run(const std::string& program, const std::string& workDir, bool untilReading) {
    const long long start = NowNs();
    // Its standard output, which also carries its milestones, into a pipe.
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return std::nullopt;
    ChildStart childStart;
    childStart.command = {program};
    childStart.workingDirectory = workDir;
    childStart.setEnvironment = {{"KRX45D_MILESTONE_FD", "1"}};
    childStart.standardOutputDescriptor = pipeFds[1];
    const pid_t child = StartChild(childStart);
    close(pipeFds[1]);
    MilestoneReader reader(pipeFds[0]);
    std::optional<long long> painted, readAt, readingShown;
    const auto done = [&] { return painted && (!untilReading || readingShown); };
    while (!done()) {
        const std::optional<Milestone> milestone = reader.Next();
        if (!milestone)
            break;
        if (milestone->name == "read" && !readAt)
            readAt = milestone->ns;
        if (milestone->name != "painted")
            continue;
        if (!painted)
            painted = milestone->ns;
        if (readAt)
            readingShown = milestone->ns;
    }
    // Killed at once: its processor time up to here.
    const rusage usage = StopChild(child, SIGKILL);
    close(pipeFds[0]);
    if (!done())
        return std::nullopt;
    return Figures{(*painted - start) / 1e6, Milliseconds(usage.ru_utime) + Milliseconds(usage.ru_stime),
                   usage.ru_maxrss / 1024.0, untilReading ? (*readingShown - *readAt) / 1e6 : 0.0};
}

Figures Medians(const std::vector<Figures>& samples) {
    auto median = [&](double Figures::*field) {
        std::vector<double> values;
        for (const Figures& sample : samples)
            values.push_back(sample.*field);
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    return {median(&Figures::paintMs), median(&Figures::cpuMs), median(&Figures::peakMb), median(&Figures::readingMs)};
}

const char* Verdict(bool met) { return met ? "met" : "MISSED"; }

// The figures printed against a reference, in this order.
struct Row {
    const char* caption;
    double Figures::*figure;
    const char* unit;
};
const Row Rows[] = {
    {"first paint", &Figures::paintMs, "ms"},
    {"processor time", &Figures::cpuMs, "ms"},
    {"peak memory", &Figures::peakMb, "MB"},
};

// The first goals.size() rows of NAME's figures with their ratios to the
// reference, each with the goal for its ratio (0: none).
void PrintRows(const char* name, const Figures& measured, const Figures& reference, const std::vector<double>& goals) {
    std::printf("%s\n", name);
    for (std::size_t i = 0; i < goals.size(); ++i) {
        const double value = measured.*Rows[i].figure;
        const double ratio = value / reference.*Rows[i].figure;
        std::printf("  %-16s %7.1f %s %5.2f x", Rows[i].caption, value, Rows[i].unit, ratio);
        if (goals[i] > 0)
            std::printf(" (goal %.1f x, %s)", goals[i], Verdict(ratio <= goals[i]));
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr, "usage: %s RUNS BARE-WINDOW PROGRAM PROGRAM-FOLDER [PROGRAM-WITH-SILENT-BROKER]\n",
                     argv[0]);
        return 2;
    }
    const int runs = std::max(1, std::atoi(argv[1]));
    // The programs start in the program's folder.
    const std::string bare = std::filesystem::absolute(argv[2]);
    const std::string program = std::filesystem::absolute(argv[3]);
    const std::string folder = argv[4];
    struct Contestant {
        std::string program;
        bool untilReading;
        std::vector<Figures> samples;
    };
    std::vector<Contestant> starts = {{bare, false, {}}, {program, false, {}}, {program, true, {}}};
    // The program publishing to a broker that takes the connection and never
    // answers: its first frame must come as soon as without.
    const bool silentBroker = argc == 6;
    if (silentBroker)
        starts.push_back({std::filesystem::absolute(argv[5]), false, {}});
    // Alternating spreads any drift of the machine over all of them.
    for (int run = 0; run < runs; ++run)
        for (Contestant& start : starts) {
            const std::optional<Figures> sample = Run(start.program, folder, start.untilReading);
            if (!sample) {
                std::fprintf(stderr, "%s did not report %s\n", start.program.c_str(),
                             start.untilReading ? "a frame after its first read" : "its first frame");
                return 1;
            }
            start.samples.push_back(*sample);
        }
    const Figures reference = Medians(starts[0].samples);
    const Figures measured = Medians(starts[1].samples);
    const Figures reading = Medians(starts[2].samples);
    std::printf("medians of %d alternating runs, ratios to the bare window\n", runs);
    PrintRows("bare Qt window (reference)", reference, reference, {0, 0, 0});
    PrintRows("krx45d, blank readout", measured, reference, {1.2, 1.5, 1.3});
    if (silentBroker)
        PrintRows("krx45d, --mqtt to a broker that never answers, ratio to krx45d without", Medians(starts[3].samples),
                  measured, {1.1});
    constexpr double ReadingGoalMs = 16.0;
    std::printf("krx45d, first reading\n  on screen after its read %7.1f ms (goal %.0f ms, %s)\n", reading.readingMs,
                ReadingGoalMs, Verdict(reading.readingMs <= ReadingGoalMs));
    return 0;
}
