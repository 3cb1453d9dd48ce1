// What went wrong with the input, said on standard error once the figures are
// done: the first ten skipped lines by file:line and reason, then their count.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace report {

class Diagnostics {
public:
    static constexpr std::size_t ShownLines = 10;

    void SkippedLine(const std::string& file, std::size_t line, const char* reason);
    void Note(std::string text) { notes_.push_back(std::move(text)); }
    std::size_t SkippedCount() const { return skipped_; }
    // Forgets what a pass that was given up on has found.
    void Clear();
    void Write(std::ostream& out) const;

private:
    std::vector<std::string> shown_;
    std::vector<std::string> notes_;
    std::size_t skipped_ = 0;
};

}  // namespace report
