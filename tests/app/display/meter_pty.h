// A pseudo-terminal that the program finds as COM9 through a ports folder in
// the working directory; the test plays the meter on its master side.
#pragma once

#include <chrono>
#include <string>
#include <thread>

class MeterPty {
public:
    MeterPty();
    ~MeterPty();
    MeterPty(const MeterPty&) = delete;
    MeterPty& operator=(const MeterPty&) = delete;

    bool Ready() const { return master_ >= 0; }
    const std::string& SlavePath() const { return slavePath_; }
    // Sends a well-formed reply of station 10 carrying the reading.
    void Reply(int reading) const;
    // Bytes the program has sent so far, read without waiting.
    long Requested() const;
    // From another thread: waits for the 8 request bytes, then sends the
    // reply delay after the last of them arrived.
    void AnswerAfter(std::chrono::milliseconds delay, int reading);

private:
    int master_ = -1;
    std::string slavePath_;
    std::string previousConfig_;
    std::thread answerer_;
};
