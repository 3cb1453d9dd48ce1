// The round of one line: the meter due first is asked next, and between two
// transactions the line keeps the silent interval.
#include "monitor/LinePoller.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "monitor/LineLink.h"
#include "monitor/Pause.h"
#include "monitor/Sinks.h"
#include "platform/win32/LineFile.h"

namespace {

// The readout's digits show 27.1 to 130.9 dB; a reading outside them is
// handed on all the same, marked as out of range.
constexpr int LowestShown = 271;
constexpr int HighestShown = 1309;
constexpr long long FirstReopenPauseMs = 500;
constexpr long long LongestReopenPauseMs = 30000;

struct TMeterState {
    const TMeterConfig* config = nullptr;
    long long dueUs = 0;
    long long lastReadingUs = 0;
    bool recent = false;
    bool reportedLive = false;
    bool everReported = false;
};

void Report(const std::string& text) { WriteStandardError("krx45d-monitor: " + text + "\n"); }

}  // namespace

TLinePoller::TLinePoller(TLineConfig line, std::vector<TMeterConfig> meters, TSinks& sinks)
    : line_(std::move(line)), meters_(std::move(meters)), sinks_(sinks) {
    stopFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopFd_ < 0)
        throw std::runtime_error(std::string("eventfd: ") + std::strerror(errno));
    thread_ = std::thread([this] { Run(); });
}

TLinePoller::~TLinePoller() {
    const std::uint64_t one = 1;
    if (write(stopFd_, &one, sizeof one) != sizeof one)
        Report("line " + line_.name + ": cannot stop its thread: " + std::strerror(errno));
    thread_.join();
    close(stopFd_);
}

void TLinePoller::Run() {
    TLineLink link(line_, stopFd_);
    std::vector<TMeterState> states;
    for (const TMeterConfig& meter : meters_)
        states.push_back(TMeterState{.config = &meter});
    const long long staleAfterUs = StaleAfterMs(line_, meters_) * 1000;
    const auto sleepUntil = [&](long long untilUs) { return PauseUnlessStopped(stopFd_, untilUs); };
    // The sinks hear liveness when it changes, and once at the start.
    const auto tellLiveness = [&](TMeterState& state) {
        // Live while readings come, whether or not the digits could show them.
        const bool live = state.recent;
        if (state.everReported && live == state.reportedLive)
            return;
        state.everReported = true;
        state.reportedLive = live;
        sinks_.Live(state.config->name, live);
    };
    const auto checkStale = [&] {
        const long long now = MonotonicUs();
        for (TMeterState& state : states) {
            if (state.recent && now - state.lastReadingUs >= staleAfterUs)
                state.recent = false;
            tellLiveness(state);
        }
    };

    long long reopenPauseMs = FirstReopenPauseMs;
    bool downReported = false;
    // One line on standard error when the line goes away, however often it
    // is tried again, and one when a transaction goes through again; the
    // pause before the next try grows meanwhile.
    const auto lineDown = [&](const std::string& reason) {
        if (!downReported)
            Report("line " + line_.name + " (" + link.Description() + "): " + reason +
                   "; its meters are stale until it is back");
        downReported = true;
        link.Close();
        for (TMeterState& state : states)
            state.recent = false;
        checkStale();
        const bool stopped = !sleepUntil(MonotonicUs() + reopenPauseMs * 1000);
        reopenPauseMs = std::min(reopenPauseMs * 2, LongestReopenPauseMs);
        return !stopped;
    };
    std::string reason;
    for (;;) {
        if (!link.IsOpen() && !link.Open(reason)) {
            if (!lineDown(reason))
                return;
            continue;
        }
        TMeterState& next = *std::min_element(states.begin(), states.end(),
                                              [](const auto& a, const auto& b) { return a.dueUs < b.dueUs; });
        if (next.dueUs > MonotonicUs()) {
            checkStale();
            if (!sleepUntil(next.dueUs))
                return;
        }
        const long long startUs = MonotonicUs();
        const long long cycleUs = static_cast<long long>(next.config->cycleMs) * 1000;
        long long followingUs = next.dueUs + cycleUs;
        for (const TMeterState& state : states)
            if (&state != &next)
                followingUs = std::min(followingUs, state.dueUs);
        const bool unhurried = followingUs - startUs > link.TransactionUs();
        const TAnswer answer = link.Ask(static_cast<std::uint8_t>(next.config->station), unhurried);
        // A meter that fell behind its cycle is asked again at its next turn,
        // not as many times as it missed.
        next.dueUs = std::max(next.dueUs + cycleUs, cycleUs > 0 ? startUs : MonotonicUs());
        if (answer.outcome == TOutcome::Stopped)
            return;
        if (answer.outcome == TOutcome::Lost) {
            if (!lineDown(answer.reason))
                return;
            continue;
        }
        if (downReported)
            Report("line " + line_.name + " (" + link.Description() + "): back");
        downReported = false;
        reopenPauseMs = FirstReopenPauseMs;
        if (answer.outcome == TOutcome::Reading) {
            next.recent = true;
            const bool inRange = answer.reading >= LowestShown && answer.reading <= HighestShown;
            next.lastReadingUs = MonotonicUs();
            sinks_.Reading(next.config->name, answer.reading, inRange);
            tellLiveness(next);
        }
        checkStale();
    }
}
