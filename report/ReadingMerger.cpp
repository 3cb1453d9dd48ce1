/*
 * Merges the sources through a heap holding at most one reading from each, the earliest on top.
 * Next takes the top, refills from the same source and skips repeats; once a source is found out
 * of order, the following call returns false.
 */
#include "report/ReadingMerger.h"

#include <algorithm>

namespace report {

namespace {

// std::push_heap keeps the largest first; this makes the soonest the largest.
struct Later {
    template <class Head>
    bool operator()(const Head& a, const Head& b) const {
        return a.reading.utcMs > b.reading.utcMs;
    }
};

}  // namespace

ReadingMerger::ReadingMerger(std::vector<LogSource*> sources) {
    for (LogSource* source : sources)
        Pull(source);
}

void ReadingMerger::Pull(LogSource* source) {
    Reading reading;
    if (!source->Next(reading))
        return;
    if (source->OutOfOrder() && !outOfOrder_)
        outOfOrder_ = source;
    heads_.push_back(Head{reading, source});
    std::push_heap(heads_.begin(), heads_.end(), Later());
}

bool ReadingMerger::Next(Reading& reading) {
    while (!heads_.empty() && !outOfOrder_) {
        std::pop_heap(heads_.begin(), heads_.end(), Later());
        // A copy, since Pull may reallocate the heap.
        const Head head = heads_.back();
        heads_.pop_back();
        Pull(head.source);
        const Reading& next = head.reading;
        // Only the current instant is remembered, which suffices because repeats arrive together
        // in time order. The offset is not compared, so it cannot tell two readings apart.
        if (!sameInstant_.empty() && sameInstant_.front().utcMs != next.utcMs)
            sameInstant_.clear();
        const bool seen = std::any_of(sameInstant_.begin(), sameInstant_.end(), [&](const Reading& other) {
            return other.port == next.port && other.tenths == next.tenths;
        });
        if (seen)
            continue;
        sameInstant_.push_back(next);
        reading = next;
        return true;
    }
    return false;
}

}  // namespace report
