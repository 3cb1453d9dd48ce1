#include "report/LogSource.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace report {

namespace {

constexpr std::size_t BlockSize = 1 << 20;

}  // namespace

LogSource::LogSource(std::string path, PortNames& ports, Diagnostics& diagnostics)
    : path_(std::move(path)), ports_(ports), diagnostics_(diagnostics) {}

LogSource::~LogSource() {
    if (fd_ > 2)
        ::close(fd_);
    if (spool_)
        std::fclose(spool_);
}

bool LogSource::Open(bool sortInMemory, std::string& error) {
    if (fd_ > 2)
        ::close(fd_);
    fd_ = -1;
    if (path_ == "-") {
        // A pass given up on may have left standard input unread: keep the rest too.
        if (spool_ && !spooled_) {
            while (FillBuffer())
                begin_ = end_;
        }
        if (spooled_) {
            fd_ = ::dup(fileno(spool_));
            ::lseek(fd_, 0, SEEK_SET);
        } else {
            fd_ = STDIN_FILENO;
            spool_ = std::tmpfile();
            if (!spool_) {
                error = std::string("no temporary file for standard input: ") + std::strerror(errno);
                return false;
            }
        }
    } else {
        fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) {
            error = std::strerror(errno);
            return false;
        }
    }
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
        std::stable_sort(sorted_.begin(), sorted_.end(),
                         [](const Reading& a, const Reading& b) { return a.utcMs < b.utcMs; });
        outOfOrder_ = false;
    }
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
    if (got <= 0) {
        if (got < 0)
            diagnostics_.Note(path_ + ": read error: " + std::strerror(errno));
        endOfFile_ = true;
        if (path_ == "-" && !spooled_) {
            std::fflush(spool_);
            spooled_ = true;
        }
        return false;
    }
    if (path_ == "-" && !spooled_)
        std::fwrite(buffer_.data() + end_, 1, static_cast<std::size_t>(got), spool_);
    end_ += static_cast<std::size_t>(got);
    return true;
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
        if (any_ && parsed.reading.utcMs < lastUtcMs_)
            outOfOrder_ = true;
        any_ = true;
        lastUtcMs_ = parsed.reading.utcMs;
        reading = parsed.reading;
        return true;
    }
}

}  // namespace report
