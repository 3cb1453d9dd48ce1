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
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"

namespace {

constexpr int MilestoneTimeoutMs = 20000;

long long NowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

double Milliseconds(const timeval& time) { return time.tv_sec * 1000.0 + time.tv_usec / 1000.0; }

struct Milestone {
    std::string name;
    long long ns;
};

// The lines a child writes, one at a time.
class MilestoneReader {
public:
    explicit MilestoneReader(int fd) : fd_(fd) {}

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

// A child started with its standard output into a pipe, and the pipe's read
// end.
struct Child {
    pid_t pid;
    int output;
};

struct Sample {
    double paintMs;
    double cpuMs;
    double peakMb;
    double readingMs;  // from the first read to the next frame; 0 when not asked
};

// PROGRAM started in WORKDIR with its standard output into a pipe, which
// also carries its milestones; the pipe's read end goes to the caller.
std::optional<Child> StartWithOutput(const std::string& program, const std::string& workDir) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return std::nullopt;
    ChildStart start;
    start.command = {program};
    start.workingDirectory = workDir;
    start.setEnvironment = {{"KRX45D_MILESTONE_FD", "1"}};
    start.standardOutputDescriptor = pipeFds[1];
    const pid_t pid = StartChild(start);
    close(pipeFds[1]);
    return Child{pid, pipeFds[0]};
}

// One start of PROGRAM, until its first frame or, when UntilReading, until
// the first frame after its first read.
std::optional<Sample> Run(const std::string& program, const std::string& workDir, bool untilReading) {
    const long long start = NowNs();
    const std::optional<Child> child = StartWithOutput(program, workDir);
    if (!child)
        return std::nullopt;
    MilestoneReader reader(child->output);
    std::optional<long long> painted, readAt, readingShown;
    while (!readingShown) {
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
        if (!untilReading)
            break;
    }
    const rusage usage = StopChild(child->pid, SIGKILL);
    close(child->output);
    if (!painted || (untilReading && !readingShown))
        return std::nullopt;
    return Sample{(*painted - start) / 1e6, Milliseconds(usage.ru_utime) + Milliseconds(usage.ru_stime),
                  usage.ru_maxrss / 1024.0, untilReading ? (*readingShown - *readAt) / 1e6 : 0.0};
}

std::string Absolute(const char* path) {
    char* resolved = realpath(path, nullptr);
    const std::string result = resolved != nullptr ? resolved : path;
    std::free(resolved);
    return result;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Summary {
    double paintMs;
    double cpuMs;
    double peakMb;
    double readingMs;
};

Summary Summarise(const std::vector<Sample>& samples) {
    auto median = [&](double Sample::*field) {
        std::vector<double> values;
        for (const Sample& sample : samples)
            values.push_back(sample.*field);
        return Median(values);
    };
    return {median(&Sample::paintMs), median(&Sample::cpuMs), median(&Sample::peakMb), median(&Sample::readingMs)};
}

// One figure with its ratio to the reference and the goal for that ratio.
std::string Figure(double value, const char* unit, double reference, double goal) {
    char text[96];
    const double ratio = value / reference;
    if (goal > 0)
        std::snprintf(text, sizeof text, "%7.1f %s %5.2f x (goal %.1f x, %s)", value, unit, ratio, goal,
                      ratio <= goal ? "met" : "MISSED");
    else
        std::snprintf(text, sizeof text, "%7.1f %s %5.2f x", value, unit, ratio);
    return text;
}

void PrintRow(const char* name, const Summary& measured, const Summary& reference, const double goals[3]) {
    std::printf("%s\n", name);
    std::printf("  first paint      %s\n", Figure(measured.paintMs, "ms", reference.paintMs, goals[0]).c_str());
    std::printf("  processor time   %s\n", Figure(measured.cpuMs, "ms", reference.cpuMs, goals[1]).c_str());
    std::printf("  peak memory      %s\n", Figure(measured.peakMb, "MB", reference.peakMb, goals[2]).c_str());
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
    const std::string bare = Absolute(argv[2]);
    const std::string program = Absolute(argv[3]);
    const std::string folder = argv[4];
    struct Contestant {
        std::string program;
        bool untilReading;
        std::vector<Sample> samples;
    };
    std::vector<Contestant> starts = {{bare, false, {}}, {program, false, {}}, {program, true, {}}};
    // The program publishing to a broker that takes the connection and never
    // answers: its first frame must come as soon as without.
    const std::string silentBroker = argc == 6 ? Absolute(argv[5]) : "";
    if (!silentBroker.empty())
        starts.push_back({silentBroker, false, {}});
    // Alternating spreads any drift of the machine over all of them.
    for (int run = 0; run < runs; ++run)
        for (Contestant& start : starts) {
            const std::optional<Sample> sample = Run(start.program, folder, start.untilReading);
            if (!sample) {
                std::fprintf(stderr, "%s did not report %s\n", start.program.c_str(),
                             start.untilReading ? "a frame after its first read" : "its first frame");
                return 1;
            }
            start.samples.push_back(*sample);
        }
    const Summary reference = Summarise(starts[0].samples);
    const Summary measured = Summarise(starts[1].samples);
    const Summary reading = Summarise(starts[2].samples);
    const double noGoals[3] = {0, 0, 0};
    const double programGoals[3] = {1.2, 1.5, 1.3};
    std::printf("medians of %d alternating runs, ratios to the bare window\n", runs);
    PrintRow("bare Qt window (reference)", reference, reference, noGoals);
    PrintRow("krx45d, blank readout", measured, reference, programGoals);
    if (!silentBroker.empty()) {
        const Summary publishing = Summarise(starts[3].samples);
        std::printf("krx45d, --mqtt to a broker that never answers, ratio to krx45d without\n");
        std::printf("  first paint      %s\n", Figure(publishing.paintMs, "ms", measured.paintMs, 1.1).c_str());
    }
    constexpr double ReadingGoalMs = 16.0;
    std::printf("krx45d, first reading\n  on screen after its read %7.1f ms (goal %.0f ms, %s)\n", reading.readingMs,
                ReadingGoalMs, reading.readingMs <= ReadingGoalMs ? "met" : "MISSED");
    return 0;
}
