// One LOG read in large blocks, line by line, into readings in the order of
// the file. A file out of time order shows as OutOfOrder(); opened again with
// sortInMemory it hands out all its readings sorted by time.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "report/Diagnostics.h"
#include "report/LogLine.h"

namespace report {

class LogSource {
public:
    // "-" is standard input, whose bytes are kept in a temporary file as they
    // are read so that a second pass can read them again.
    LogSource(std::string path, PortNames& ports, Diagnostics& diagnostics);
    ~LogSource();
    LogSource(const LogSource&) = delete;
    LogSource& operator=(const LogSource&) = delete;

    // Opens the file for a pass from its start; the reason on failure.
    bool Open(bool sortInMemory, std::string& error);
    // The next reading; false at the end.
    bool Next(Reading& reading);
    bool OutOfOrder() const { return outOfOrder_; }
    // Why the input could not be read to its end; empty while it could.
    const std::string& Failure() const { return failure_; }
    const std::string& Path() const { return path_; }

private:
    bool NextInFile(Reading& reading);
    bool OpenFile(std::string& error);
    bool OpenStandardInput(std::string& error);
    bool FillBuffer();
    void Fail(const std::string& reason);

    std::string path_;
    PortNames& ports_;
    Diagnostics& diagnostics_;
    int fd_ = -1;
    std::FILE* spool_ = nullptr;  // standard input's bytes, for the passes after the first
    bool spooled_ = false;
    std::string failure_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool endOfFile_ = false;
    bool skippingLongLine_ = false;
    std::size_t lineNumber_ = 0;
    std::int64_t lastUtcMs_ = 0;
    bool any_ = false;
    bool outOfOrder_ = false;
    std::vector<Reading> sorted_;
    std::size_t sortedNext_ = 0;
    bool sortInMemory_ = false;
};

}  // namespace report
