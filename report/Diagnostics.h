// What went wrong with the input, said on standard error once the figures are
// done: the first ten skipped lines by file:line and reason, then their count,
// and the first ten jumps in time, then theirs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace report {

// A clock set wrong, not a pause: a step back of more than a minute, or
// forward by more than 30 days, from one reading of a log to the next.
bool IsJump(std::int64_t fromUtcMs, std::int64_t toUtcMs);

class Diagnostics {
public:
    static constexpr std::size_t ShownLines = 10;

    void SkippedLine(const std::string& file, std::size_t line, const char* reason);
    // A reading whose time jumps from the one before (see IsJump).
    void Jump(const std::string& file, std::size_t line, std::int64_t fromUtcMs, std::int64_t toUtcMs);
    void Note(std::string text) { notes_.push_back(std::move(text)); }
    std::size_t SkippedCount() const { return skipped_; }
    // Forgets what a pass that was given up on has found.
    void Clear();
    void Write(std::ostream& out) const;

private:
    std::vector<std::string> shown_;
    std::vector<std::string> notes_;
    std::vector<std::string> jumps_;
    std::size_t jumpCount_ = 0;
    std::size_t skipped_ = 0;
};

}  // namespace report
