#include "report/Diagnostics.h"

namespace report {

void Diagnostics::SkippedLine(const std::string& file, std::size_t line, const char* reason) {
    if (++skipped_ <= ShownLines)
        shown_.push_back(file + ":" + std::to_string(line) + ": skipped: " + reason);
}

void Diagnostics::Clear() {
    shown_.clear();
    notes_.clear();
    skipped_ = 0;
}

void Diagnostics::Write(std::ostream& out) const {
    for (const std::string& note : notes_)
        out << "krx45d-report: " << note << '\n';
    for (const std::string& line : shown_)
        out << "krx45d-report: " << line << '\n';
    if (skipped_ > ShownLines)
        out << "krx45d-report: " << skipped_ << " lines skipped in all\n";
}

}  // namespace report
