/*
 * Gathers complaints about the input while logs are read and prints them together at the end.
 * SkippedLine and Jump count their calls but keep text for the first ShownLines only, so those two
 * lists stay small however bad a log is. Write compares the counts with the same limit to decide
 * whether a total has to follow the examples.
 */
#include "report/Diagnostics.h"

#include "report/Reading.h"
#include "report/TimeText.h"

namespace report {

bool IsJump(std::int64_t fromUtcMs, std::int64_t toUtcMs) {
    // Both limits are exclusive: a step back of exactly one minute, or forward of exactly 30 days,
    // is no jump.
    return toUtcMs < fromUtcMs - MsPerMinute || toUtcMs > fromUtcMs + 30 * MsPerDay;
}

void Diagnostics::Jump(const std::string& file, std::size_t line, std::int64_t fromUtcMs, std::int64_t toUtcMs) {
    // Counted before the comparison, so the tenth jump is still kept and the eleventh is only
    // counted.
    if (++jumpCount_ <= ShownLines)
        jumps_.push_back(file + ":" + std::to_string(line) + ": the time jumps from " + FormatTime(fromUtcMs, 0) +
                         " to " + FormatTime(toUtcMs, 0) + " (a clock set wrong?)");
}

void Diagnostics::SkippedLine(const std::string& file, std::size_t line, const char* reason) {
    if (++skipped_ <= ShownLines)
        shown_.push_back(file + ":" + std::to_string(line) + ": skipped: " + reason);
}

void Diagnostics::Clear() {
    shown_.clear();
    notes_.clear();
    jumps_.clear();
    jumpCount_ = 0;
    skipped_ = 0;
}

void Diagnostics::Write(std::ostream& out) const {
    for (const std::string& note : notes_)
        out << "krx45d-report: " << note << '\n';
    for (const std::string& jump : jumps_)
        out << "krx45d-report: " << jump << '\n';
    if (jumpCount_ > ShownLines)
        out << "krx45d-report: " << jumpCount_ << " jumps in time in all\n";
    for (const std::string& line : shown_)
        out << "krx45d-report: " << line << '\n';
    if (skipped_ > ShownLines)
        out << "krx45d-report: " << skipped_ << " lines skipped in all\n";
}

}  // namespace report
