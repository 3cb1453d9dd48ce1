// The readings of all LOGs as one stream in time order, each file read as it
// goes; a reading that came already (same instant, port and value, as in
// overlapping copies of one log) is handed out once.
#pragma once

#include <memory>
#include <vector>

#include "report/LogSource.h"

namespace report {

class ReadingMerger {
public:
    explicit ReadingMerger(std::vector<LogSource*> sources);

    // The next reading; false when every source has ended, or when a source
    // turned out to be out of time order (see OutOfOrderSource()).
    bool Next(Reading& reading);
    // The first source found out of time order, or nullptr.
    LogSource* OutOfOrderSource() const { return outOfOrder_; }

private:
    struct Head {
        Reading reading;
        LogSource* source;
    };
    void Pull(LogSource* source);

    std::vector<Head> heads_;  // a min-heap by time, the sooner source first on ties
    std::vector<Reading> sameInstant_;
    LogSource* outOfOrder_ = nullptr;
};

}  // namespace report
