// The meter's event log: one line per event, flushed at once so that a
// reader sees the order of events as they happen.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class EventLog {
public:
    // No path: the events go nowhere.
    explicit EventLog(const std::string& path);
    ~EventLog();
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;

    // A path was given and could not be opened.
    bool Failed() const { return failed_; }
    void Line(const std::string& text);
    // "kind 0A 04 ...".
    void Bytes(const std::string& kind, const std::vector<std::uint8_t>& bytes);

private:
    std::FILE* file_;
    bool failed_;
};

// The bytes in hex, separated by spaces.
std::string Hex(const std::vector<std::uint8_t>& bytes);
