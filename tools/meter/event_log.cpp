/*
 * Writes events as lines to a file that is emptied on opening; with an empty path or a failed open
 * the file stays null and Line drops the text.
 */
#include "event_log.h"

EventLog::EventLog(const std::string& path)
    : file_(path.empty() ? nullptr : std::fopen(path.c_str(), "w")), failed_(!path.empty() && !file_) {}

EventLog::~EventLog() {
    if (file_)
        std::fclose(file_);
}

void EventLog::Line(const std::string& text) {
    if (!file_)
        return;
    std::fprintf(file_, "%s\n", text.c_str());
    std::fflush(file_);
}

void EventLog::Bytes(const std::string& kind, const std::vector<std::uint8_t>& bytes) { Line(kind + " " + Hex(bytes)); }

std::string Hex(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    // Room for a space, two hex digits and the closing null.
    char byte[4];
    for (std::uint8_t value : bytes) {
        std::snprintf(byte, sizeof byte, text.empty() ? "%02X" : " %02X", value);
        text += byte;
    }
    return text;
}
