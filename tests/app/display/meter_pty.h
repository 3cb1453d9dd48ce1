// A pseudo-terminal that the program finds as COM9 through a ports folder in
// the working directory; the test plays the meter on its master side.
#pragma once

#include <chrono>
#include <string>
#include <thread>

#include "ConfigHome.h"
#include "PseudoTerminal.h"

class MeterPty {
public:
    MeterPty();
    ~MeterPty();
    MeterPty(const MeterPty&) = delete;
    MeterPty& operator=(const MeterPty&) = delete;

    const std::string& SlavePath() const { return device_.SlavePath(); }
    // Sends a well-formed reply of station 10 carrying the reading.
    void Reply(int reading) const;
    // The request bytes that arrive within two seconds.
    std::string Request() const;
    // From another thread: waits for the request, then sends the reply delay
    // after the last of its bytes arrived.
    void AnswerAfter(std::chrono::milliseconds delay, int reading);
    // Waits until the answer of AnswerAfter is sent, or given up.
    void AwaitAnswer();

private:
    PseudoTerminal device_;
    ConfigHome configHome_;
    std::thread answerer_;
};

// The 8 bytes of the request, as they travel.
std::string RequestBytes();
