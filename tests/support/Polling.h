// Waits that poll. Their limits are real time on the steady clock: a loaded
// machine stretches every check, and a limit counted in sleeps alone would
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

// Checks the condition every pollMs until it holds; false when the limit
// passes first.
template <class Condition>
bool PollUntil(Condition condition, int timeoutMs, int pollMs = 50) {
    const Deadline deadline(timeoutMs);
    while (!condition()) {
        if (deadline.Passed())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
    }
    return true;
}
