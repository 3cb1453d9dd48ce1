// The one wait of the tests: check a state until it holds, with a limit that
// only a fault reaches. The limit is real time on the steady clock: a loaded
// machine stretches every check, and a limit counted in checks alone would
// stretch with it, past the test's own time limit.
#pragma once

#include <chrono>
#include <thread>

class Deadline {
public:
    explicit Deadline(int milliseconds)
        : end_(std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds)) {}
    bool Passed() const { return std::chrono::steady_clock::now() >= end_; }

private:
    std::chrono::steady_clock::time_point end_;
};

// What a wait does between two checks when the state comes from elsewhere
// (another process, the X server): nothing for a moment.
struct SleepBetweenChecks {
    void operator()() const { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }
};

// Checks the condition, running betweenChecks after each miss, until it
// holds; false when the limit passes first.
template <class Condition, class BetweenChecks = SleepBetweenChecks>
bool WaitUntil(Condition condition, int timeoutMs, BetweenChecks betweenChecks = {}) {
    const Deadline deadline(timeoutMs);
    while (!condition()) {
        if (deadline.Passed())
            return false;
        betweenChecks();
    }
    return true;
}
