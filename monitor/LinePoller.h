// The polling of one line on a thread of its own: its meters in turn, one
// transaction at a time, each meter at its cycle. A line that goes away is
// opened again with a growing pause, its meters stale meanwhile; nothing on
// one line waits for another.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "monitor/MonitorConfig.h"

class TSinks;

class TLinePoller {
public:
    TLinePoller(TLineConfig line, std::vector<TMeterConfig> meters, TSinks& sinks);
    // Ends the transaction under way at once and lets go of the line.
    ~TLinePoller();
    TLinePoller(const TLinePoller&) = delete;
    TLinePoller& operator=(const TLinePoller&) = delete;

    const TLineConfig& Line() const { return line_; }
    const std::vector<TMeterConfig>& Meters() const { return meters_; }

private:
    void Run();

    const TLineConfig line_;
    const std::vector<TMeterConfig> meters_;
    TSinks& sinks_;
    int stopFd_ = -1;
    std::thread thread_;
};
