/*
 * Reads a log through a window sliding over one buffer and hands out its readings one at a time.
 * Open has to come first and starts a pass afresh; Next then takes readings straight from the
 * file, or from the list that Open has sorted. The bytes from begin_ to end_ are read but not yet
 * used, and FillBuffer appends behind them. Next returns false at the end and on a read error
 * alike, so a caller tells them apart by Failure(), which Open does not reset.
 */
#include "report/LogSource.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "report/TemporaryFile.h"

namespace report {

namespace {

constexpr std::size_t BlockSize = 1 << 20;

}  // namespace

LogSource::LogSource(std::string path, PortNames& ports, Diagnostics& diagnostics)
    : path_(std::move(path)), ports_(ports), diagnostics_(diagnostics) {}

LogSource::~LogSource() {
    // Leaves out -1, which is nothing open, and standard input, which this object did not open.
    if (fd_ > STDIN_FILENO)
        ::close(fd_);
    if (spool_)
        std::fclose(spool_);
}

bool LogSource::Open(bool sortInMemory, std::string& error) {
    if (!(path_ == "-" ? OpenStandardInput(error) : OpenFile(error)))
        return false;
    // NextInFile asks for more with at most MaxLineLength bytes pending, so a full block always
    // fits behind them. A read with no room would return 0 and look like the end of the file.
    buffer_.resize(BlockSize + MaxLineLength + 1);
    begin_ = end_ = 0;
    endOfFile_ = skippingLongLine_ = false;
    lineNumber_ = 0;
    any_ = outOfOrder_ = false;
    sortInMemory_ = sortInMemory;
    sorted_.clear();
    sortedNext_ = 0;
    if (sortInMemory) {
        Reading reading;
        while (NextInFile(reading))
            sorted_.push_back(reading);
        // Stable, so readings of the same time keep their order in the file.
        std::stable_sort(sorted_.begin(), sorted_.end(),
                         [](const Reading& a, const Reading& b) { return a.utcMs < b.utcMs; });
        // Reading the file above set this again; what Next hands out from here on is in order.
        outOfOrder_ = false;
    }
    if (!failure_.empty()) {
        error = failure_;
        return false;
    }
    return true;
}

bool LogSource::OpenFile(std::string& error) {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

// The first pass reads standard input and keeps its bytes; a later pass reads
// what was kept, after keeping the rest of standard input too.
bool LogSource::OpenStandardInput(std::string& error) {
    if (!spool_) {
        spool_ = OpenTemporaryFile();
        if (!spool_) {
            error = std::string("no temporary file for standard input: ") + std::strerror(errno);
            return false;
        }
        fd_ = STDIN_FILENO;
        return true;
    }
    // Only the copy matters here, so the bytes are dropped from the buffer as soon as FillBuffer
    // has kept them.
    while (!spooled_ && FillBuffer())
        begin_ = end_;
    if (!failure_.empty()) {
        error = failure_;
        return false;
    }
    // The duplicate shares its file offset with spool_, so the seek moves both. By now spooled_ is
    // set and FillBuffer appends nothing more to spool_.
    const int copy = ::dup(fileno(spool_));
    if (copy < 0 || ::lseek(copy, 0, SEEK_SET) < 0) {
        error = std::string("cannot read the copy of standard input again: ") + std::strerror(errno);
        if (copy >= 0)
            ::close(copy);
        return false;
    }
    if (fd_ > STDIN_FILENO)
        ::close(fd_);
    fd_ = copy;
    return true;
}

bool LogSource::Next(Reading& reading) {
    if (!sortInMemory_)
        return NextInFile(reading);
    if (sortedNext_ == sorted_.size())
        return false;
    reading = sorted_[sortedNext_++];
    return true;
}

bool LogSource::FillBuffer() {
    // Moves the unfinished line to the front so that the next bytes join on to it. Pointers into
    // the buffer from before this call no longer fit, which is why NextInFile takes start anew on
    // each turn.
    if (begin_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    const std::size_t room = buffer_.size() - end_;
    ssize_t got = 0;
    do {
        got = ::read(fd_, buffer_.data() + end_, room);
    } while (got < 0 && errno == EINTR);
    // False on later passes: fd_ is then the copy itself, and its bytes must not be appended to it
    // again.
    const bool keeping = path_ == "-" && !spooled_;
    if (got < 0)
        Fail(std::string("read error: ") + std::strerror(errno));
    if (got <= 0) {
        endOfFile_ = true;
        // The copy is read back through a descriptor, not through spool_, so bytes still held by
        // stdio have to reach the file first.
        if (keeping && std::fflush(spool_) != 0)
            Fail(std::string("cannot keep a copy of standard input: ") + std::strerror(errno));
        spooled_ = spooled_ || keeping;
        return false;
    }
    if (keeping &&
        std::fwrite(buffer_.data() + end_, 1, static_cast<std::size_t>(got), spool_) != static_cast<std::size_t>(got)) {
        Fail(std::string("cannot keep a copy of standard input: ") + std::strerror(errno));
        endOfFile_ = true;
        return false;
    }
    end_ += static_cast<std::size_t>(got);
    return true;
}

void LogSource::Fail(const std::string& reason) {
    if (failure_.empty())
        failure_ = reason;
}

bool LogSource::NextInFile(Reading& reading) {
    for (;;) {
        const char* start = buffer_.data() + begin_;
        const char* newline = static_cast<const char*>(std::memchr(start, '\n', end_ - begin_));
        if (!newline) {
            if (end_ - begin_ > MaxLineLength) {
                // Too long to be a reading: drop what is here and the rest of it.
                if (!skippingLongLine_) {
                    ++lineNumber_;
                    diagnostics_.SkippedLine(path_, lineNumber_, "line too long");
                }
                skippingLongLine_ = true;
                begin_ = end_ = 0;
            }
            // A last line without its newline is not parsed even if it looks whole, since it may
            // be cut short: COM1 could be the start of COM12.
            if (endOfFile_ || !FillBuffer()) {
                if (end_ > begin_ && !skippingLongLine_)
                    diagnostics_.SkippedLine(path_, ++lineNumber_, "unfinished last line");
                begin_ = end_ = 0;
                return false;
            }
            continue;
        }
        const std::string_view line(start, static_cast<std::size_t>(newline - start));
        begin_ += line.size() + 1;
        // This newline ends the overlong line, which was counted when it was first met; its tail
        // is no line of its own.
        if (skippingLongLine_) {
            skippingLongLine_ = false;
            continue;
        }
        ++lineNumber_;
        const ParsedLine parsed = ParseLogLine(line, ports_);
        if (parsed.kind == LineKind::Bad) {
            diagnostics_.SkippedLine(path_, lineNumber_, parsed.reason);
            continue;
        }
        if (parsed.kind == LineKind::Skip)
            continue;
        // Any step back counts here, while a jump needs more than a minute: 10 seconds back set
        // the flag without a report.
        if (any_ && parsed.reading.utcMs < lastUtcMs_)
            outOfOrder_ = true;
        if (any_ && IsJump(lastUtcMs_, parsed.reading.utcMs))
            diagnostics_.Jump(path_, lineNumber_, lastUtcMs_, parsed.reading.utcMs);
        any_ = true;
        // The reading just before is the measure, not the latest time met, so one reading with a
        // far-off time can be reported twice, on the way there and on the way back.
        lastUtcMs_ = parsed.reading.utcMs;
        reading = parsed.reading;
        return true;
    }
}

}  // namespace report
