// One line to meters: a serial device, a transparent TCP gateway carrying
// Modbus RTU frames, or a Modbus TCP gateway. It asks one station at a time
// for its reading and checks the reply as the readout does.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "monitor/MonitorConfig.h"
#include "platform/win32/CommLine.h"

enum class TOutcome {
    // The reply carried a reading.
    Reading,
    // No reply within the wait, or one that carries no reading.
    NoReading,
    // The line went away (device gone, connection closed or reset).
    Lost,
    // The stop descriptor became readable.
    Stopped
};

struct TAnswer {
    TOutcome outcome = TOutcome::NoReading;
    int reading = 0;
    // Why the line was lost.
    std::string reason;
};

class TLineLink {
public:
    // Waits end early when stopFd becomes readable.
    TLineLink(const TLineConfig& config, int stopFd);
    ~TLineLink();
    TLineLink(const TLineLink&) = delete;
    TLineLink& operator=(const TLineLink&) = delete;

    // False, with the system's reason, when the device or gateway cannot be
    // reached now.
    bool Open(std::string& reason);
    bool IsOpen() const { return fd_ >= 0; }
    // Lets go of the device (its line settings put back) or the connection.
    void Close();
    // One transaction with the station. Unhurried, when the line has nothing
    // else to do within the reply wait, an RTU transaction takes the whole
    // wait, as the readout's does, and reads the reply once at its end: one
    // wake-up instead of one for each part of the reply and one more for the
    // silence after it.
    TAnswer Ask(std::uint8_t station, bool unhurried = false);

    // What the line is, for messages: "COM3", "/dev/ttyUSB0", "tcp://host:502".
    std::string Description() const;
    int ReplyWaitMs() const { return replyWaitMs_; }
    // The longest a transaction takes: the reply wait and the silence after it.
    long long TransactionUs() const { return static_cast<long long>(replyWaitMs_) * 1000 + silentUs_; }

private:
    bool OpenSerial(std::string& reason);
    bool Connect(std::string& reason);
    TAnswer AskRtu(std::uint8_t station, bool unhurried);
    TAnswer AskModbusTcp(std::uint8_t station);
    // The two ways to take an RTU reply in: Reading when the bytes are in
    // to be checked, else Stopped or Lost (with the reason).
    TOutcome ReadAfterTheWait(std::vector<std::uint8_t>& reply, long long untilUs, std::string& reason);
    TOutcome ReadUntilWholeAndSilent(std::vector<std::uint8_t>& reply, const std::vector<std::uint8_t>& request,
                                     long long untilUs, std::string& reason);
    // Waits for the descriptor to be readable up to the time; 1 readable, 0
    // time-out, -1 stopped, -2 hung up.
    int WaitReadable(long long untilUs);
    // Appends what has come and tells how much; nothing, with the reason,
    // when the line is lost. Readable: a wait has just found bytes there.
    std::optional<std::size_t> ReadSome(std::vector<std::uint8_t>& into, std::string& reason, bool readable = false);
    bool WriteAll(const std::vector<std::uint8_t>& bytes, std::string& reason);
    bool ReadWhatCame(std::vector<std::uint8_t>& into, std::string& reason);
    bool DropWaitingInput(std::string& reason);

    const TLineConfig config_;
    const int stopFd_;
    const int replyWaitMs_;
    const long long silentUs_;
    int fd_ = -1;
    bool savedLine_ = false;
    SavedCommLine line_{};
    std::uint16_t transaction_ = 0;
    // Modbus TCP: what came past the last whole frame.
    std::vector<std::uint8_t> pending_;
};

// The readout's reply wait on an 8N1 line: the 8 request and 11 reply bytes
// on the wire plus 50 ms, never less than 100 ms.
int SerialReplyWaitMs(int rate);
// The line's reply wait: as configured, else from the rate, with the
// network's allowance on a gateway.
int LineReplyWaitMs(const TLineConfig& config);
// How long a meter of the line stays live without a reading: 3 s, or two of
// the line's longest cycles and a reply wait when that is longer.
long long StaleAfterMs(const TLineConfig& line, const std::vector<TMeterConfig>& meters);
// The Modbus RTU silent interval between frames: 3.5 characters, and 1750
// microseconds above 19200 baud.
long long SilentIntervalUs(int rate);
