// Starts each program in turn, RUNS times, and measures the time from the
// start of the process to its "painted" line, the processor time the process
// used in all (it ends right after that line) and its peak resident memory;
// prints the medians and the ratios of the second program to the first (the
// reference). On a shared machine the processor time varies less than the
// time to the paint.
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Sample {
    double Milliseconds;
    double CpuMilliseconds;
    long PeakKilobytes;
};

double Milliseconds(const timeval& time) {
    return time.tv_sec * 1000.0 + time.tv_usec / 1000.0;
}

constexpr int MarkerTimeoutMs = 20000;

bool ReadMarker(int fd) {
    std::string seen;
    pollfd waiting{fd, POLLIN, 0};
    while (seen.find("painted\n") == std::string::npos) {
        if (poll(&waiting, 1, MarkerTimeoutMs) <= 0)
            return false;
        char buffer[256];
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count <= 0)
            return false;
        seen.append(buffer, static_cast<std::size_t>(count));
    }
    return true;
}

std::optional<Sample> Run(const char* program) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return std::nullopt;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        execl(program, program, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeFds[1]);
    const bool painted = child > 0 && ReadMarker(pipeFds[0]);
    const auto painting = std::chrono::steady_clock::now();
    close(pipeFds[0]);
    if (child <= 0)
        return std::nullopt;
    if (!painted)
        kill(child, SIGKILL);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    if (!painted)
        return std::nullopt;
    return Sample{std::chrono::duration<double, std::milli>(painting - start).count(),
                  Milliseconds(usage.ru_utime) + Milliseconds(usage.ru_stime), usage.ru_maxrss};
}

template <class T>
T Median(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Summary {
    double Milliseconds;
    double CpuMilliseconds;
    double PeakMegabytes;
};

Summary Summarise(const std::vector<Sample>& samples) {
    std::vector<double> times;
    std::vector<double> cpuTimes;
    std::vector<long> peaks;
    for (const Sample& sample : samples) {
        times.push_back(sample.Milliseconds);
        cpuTimes.push_back(sample.CpuMilliseconds);
        peaks.push_back(sample.PeakKilobytes);
    }
    return {Median(times), Median(cpuTimes), Median(peaks) / 1024.0};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s RUNS REFERENCE-PROGRAM PROGRAM\n", argv[0]);
        return 2;
    }
    const int runs = std::max(1, std::atoi(argv[1]));
    const char* programs[2] = {argv[2], argv[3]};
    std::vector<Sample> samples[2];
    // Alternating spreads any drift of the machine over both programs.
    for (int run = 0; run < runs; ++run) {
        for (int which = 0; which < 2; ++which) {
            const std::optional<Sample> sample = Run(programs[which]);
            if (!sample) {
                std::fprintf(stderr, "%s did not report its first paint\n", programs[which]);
                return 1;
            }
            samples[which].push_back(*sample);
        }
    }
    const Summary reference = Summarise(samples[0]);
    const Summary measured = Summarise(samples[1]);
    std::printf("median of %d runs      first paint   processor time   peak memory\n", runs);
    std::printf("%-22s %8.1f ms   %8.1f ms      %8.1f MB\n", "reference", reference.Milliseconds,
                reference.CpuMilliseconds, reference.PeakMegabytes);
    std::printf("%-22s %8.1f ms   %8.1f ms      %8.1f MB\n", "pictures", measured.Milliseconds,
                measured.CpuMilliseconds, measured.PeakMegabytes);
    std::printf("%-22s %8.2f x    %8.2f x       %8.2f x\n", "ratio", measured.Milliseconds / reference.Milliseconds,
                measured.CpuMilliseconds / reference.CpuMilliseconds, measured.PeakMegabytes / reference.PeakMegabytes);
    return 0;
}
