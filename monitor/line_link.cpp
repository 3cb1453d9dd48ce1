// The transactions of a line: the request out, the reply in within the wait,
// and the reply's check by the meter's own rules.
#include "monitor/LineLink.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "meter/MeterFrames.h"
#include "monitor/Pause.h"
#include "platform/win32/WinComm.h"

namespace {

constexpr int BitsPerCharacter = 10;  // 8N1: start, eight data bits, stop
constexpr long long FastLineSilenceUs = 1750;
constexpr int FastLineRate = 19200;
// A gateway adds the network's way there and back to the meter's.
constexpr int NetworkAllowanceMs = 100;
constexpr int ConnectWaitMs = 3000;
constexpr std::size_t MbapHeaderLength = 7;
constexpr std::size_t ReadChunk = 512;
// Unit id, function and the longest PDU Modbus allows.
constexpr std::size_t LongestMbapLength = 254;
constexpr std::size_t RequestLength = MeterRequest.size();
constexpr std::size_t EchoedReplyLength = RequestLength + MeterReplyLength;

std::vector<std::uint8_t> RequestTo(std::uint8_t station) {
    TBytes frame;
    BuildMeterRequest(frame, station);
    return {frame.data(), frame.data() + frame.Length()};
}

std::optional<int> ReadingOf(const std::vector<std::uint8_t>& reply, std::uint8_t station) {
    return MeterReading(TBytes(reply.data(), static_cast<int>(reply.size())), station);
}

// COMn is the entry of the ports folder the readout uses, or /dev/ttyS(n-1).
std::string DevicePath(const std::string& device) {
    if (device.size() < 4 || device.rfind("COM", 0) != 0 || device[3] == '0' ||
        device.find_first_not_of("0123456789", 3) != std::string::npos || device.size() > 6)
        return device;
    std::string folder;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/')
        folder = std::string(config) + "/krx45d/ports";
    else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        folder = std::string(home) + "/.config/krx45d/ports";
    struct stat entry {};
    if (!folder.empty() && lstat((folder + "/" + device).c_str(), &entry) == 0)
        return folder + "/" + device;
    return "/dev/ttyS" + std::to_string(std::atoi(device.c_str() + 3) - 1);
}

// Whether the bytes so far are the start of what a two-wire adapter hands
// back: the request itself.
bool MayBeEcho(const std::vector<std::uint8_t>& reply, const std::vector<std::uint8_t>& request) {
    const std::size_t count = std::min(reply.size(), request.size());
    return std::equal(reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(count), request.begin());
}

bool WholeRtuReply(const std::vector<std::uint8_t>& reply, const std::vector<std::uint8_t>& request) {
    return reply.size() >= EchoedReplyLength || (reply.size() >= MeterReplyLength && !MayBeEcho(reply, request));
}

std::string Failure(int error) { return std::strerror(error); }

}  // namespace

int SerialReplyWaitMs(int rate) {
    DCB line{};
    line.BaudRate = static_cast<DWORD>(rate);
    line.ByteSize = 8;
    line.Parity = NOPARITY;
    line.StopBits = ONESTOPBIT;
    return static_cast<int>(MeterReplyWaitMilliseconds(line));
}

long long SilentIntervalUs(int rate) {
    if (rate > FastLineRate)
        return FastLineSilenceUs;
    return (35LL * BitsPerCharacter * 1000000 / rate + 9) / 10;
}

int LineReplyWaitMs(const TLineConfig& config) {
    if (config.replyWaitMs > 0)
        return config.replyWaitMs;
    return SerialReplyWaitMs(config.rate) + (config.kind == TLineKind::Serial ? 0 : NetworkAllowanceMs);
}

long long StaleAfterMs(const TLineConfig& line, const std::vector<TMeterConfig>& meters) {
    constexpr long long AtLeastMs = 3000;
    long long longestCycleMs = 0;
    for (const TMeterConfig& meter : meters)
        longestCycleMs = std::max<long long>(longestCycleMs, meter.cycleMs);
    return std::max(AtLeastMs, 2 * longestCycleMs + LineReplyWaitMs(line));
}

TLineLink::TLineLink(const TLineConfig& config, int stopFd)
    : config_(config),
      stopFd_(stopFd),
      replyWaitMs_(LineReplyWaitMs(config)),
      silentUs_(SilentIntervalUs(config.rate)) {}

TLineLink::~TLineLink() { Close(); }

std::string TLineLink::Description() const {
    switch (config_.kind) {
    case TLineKind::Serial: return config_.device;
    case TLineKind::RtuOverTcp: return "tcp://" + config_.device + ":" + std::to_string(config_.tcpPort);
    case TLineKind::ModbusTcp: break;
    }
    return "modbus-tcp://" + config_.device + ":" + std::to_string(config_.tcpPort);
}

bool TLineLink::Open(std::string& reason) {
    Close();
    return config_.kind == TLineKind::Serial ? OpenSerial(reason) : Connect(reason);
}

// Exclusive use is a lock on the open device, as the readout takes it, so
// that the two never share a line unknowingly.
bool TLineLink::OpenSerial(std::string& reason) {
    const std::string path = DevicePath(config_.device);
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        reason = path + ": " + Failure(errno);
        return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        reason = path + ": " + (errno == EWOULDBLOCK ? std::string("in use by another program") : Failure(errno));
        close(fd);
        return false;
    }
    savedLine_ = SaveCommLine(fd, line_);
    DCB dcb{};
    if (!MakeCommLineRaw(fd) || !ReadCommLine(fd, dcb)) {
        reason = path + ": " + Failure(errno);
        close(fd);
        return false;
    }
    dcb.BaudRate = static_cast<DWORD>(config_.rate);
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    if (!WriteCommLine(fd, dcb)) {
        reason = path + ": rate " + std::to_string(config_.rate) + ": " + Failure(errno);
        close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

bool TLineLink::Connect(std::string& reason) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int lookup = getaddrinfo(config_.device.c_str(), std::to_string(config_.tcpPort).c_str(), &hints, &found);
    if (lookup != 0) {
        reason = config_.device + ": " + gai_strerror(lookup);
        return false;
    }
    const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> addresses(found, freeaddrinfo);
    reason = "no address";
    for (const addrinfo* address = found; address != nullptr; address = address->ai_next) {
        const int fd = socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            reason = Failure(errno);
            continue;
        }
        int error = connect(fd, address->ai_addr, address->ai_addrlen) == 0 ? 0 : errno;
        if (error == EINPROGRESS) {
            pollfd waits[2] = {{fd, POLLOUT, 0}, {stopFd_, POLLIN, 0}};
            const int ready = poll(waits, 2, ConnectWaitMs);
            socklen_t length = sizeof error;
            if (ready == 0)
                error = ETIMEDOUT;
            else if (ready < 0 || (waits[1].revents & POLLIN) != 0)
                error = ready < 0 ? errno : ECANCELED;
            else if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                error = errno;
        }
        if (error != 0) {
            reason = Failure(error);
            close(fd);
            continue;
        }
        // Requests are single small frames: they go out at once.
        const int noDelay = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
        fd_ = fd;
        pending_.clear();
        return true;
    }
    return false;
}

void TLineLink::Close() {
    if (fd_ < 0)
        return;
    if (savedLine_)
        RestoreCommLine(fd_, line_);
    savedLine_ = false;
    close(fd_);
    fd_ = -1;
}

int TLineLink::WaitReadable(long long untilUs) {
    const long long leftUs = std::max(0LL, untilUs - MonotonicUs());
    pollfd waits[2] = {{fd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    const timespec left{static_cast<time_t>(leftUs / 1000000), static_cast<long>(leftUs % 1000000) * 1000};
    const int ready = ppoll(waits, 2, &left, nullptr);
    if (ready < 0)
        return errno == EINTR ? 0 : -2;
    if ((waits[1].revents & POLLIN) != 0)
        return -1;
    if ((waits[0].revents & POLLIN) != 0)
        return 1;
    if ((waits[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
        return -2;
    return 0;
}

std::optional<std::size_t> TLineLink::ReadSome(std::vector<std::uint8_t>& into, std::string& reason, bool readable) {
    std::uint8_t buffer[ReadChunk];
    const ssize_t count = read(fd_, buffer, sizeof buffer);
    if (count > 0) {
        into.insert(into.end(), buffer, buffer + count);
        return static_cast<std::size_t>(count);
    }
    // A terminal in raw mode reads 0 bytes when none are there, but one that
    // poll has just called readable has hung up (and stays readable, so a
    // wait for more would never end); a socket reads 0 once its peer has
    // closed.
    const bool serial = config_.kind == TLineKind::Serial;
    if ((count < 0 && (errno == EAGAIN || errno == EINTR)) || (count == 0 && serial && !readable))
        return 0;
    reason = count != 0 ? Failure(errno) : serial ? "the device hung up" : "the gateway closed the connection";
    return std::nullopt;
}

bool TLineLink::WriteAll(const std::vector<std::uint8_t>& bytes, std::string& reason) {
    std::size_t done = 0;
    const long long untilUs = MonotonicUs() + static_cast<long long>(replyWaitMs_) * 1000;
    // A socket's peer gone is an error of the send, not a signal.
    const bool socket = config_.kind != TLineKind::Serial;
    while (done < bytes.size()) {
        const ssize_t written = socket ? send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL)
                                       : write(fd_, bytes.data() + done, bytes.size() - done);
        if (written > 0) {
            done += static_cast<std::size_t>(written);
            continue;
        }
        if (written < 0 && errno != EAGAIN && errno != EINTR) {
            reason = Failure(errno);
            return false;
        }
        pollfd wait{fd_, POLLOUT, 0};
        if (MonotonicUs() >= untilUs || poll(&wait, 1, 10) < 0) {
            reason = "the line takes no more bytes";
            return false;
        }
    }
    return true;
}

// Reads what has come until nothing more is there; false, with the reason,
// when the line is lost.
bool TLineLink::ReadWhatCame(std::vector<std::uint8_t>& into, std::string& reason) {
    for (;;) {
        // A read that fills less than its buffer took all there was.
        const std::optional<std::size_t> count = ReadSome(into, reason);
        if (!count)
            return false;
        if (*count < ReadChunk)
            return true;
    }
}

// Bytes still coming from an earlier transaction (a late reply) would be
// taken for the start of this one's.
bool TLineLink::DropWaitingInput(std::string& reason) {
    std::vector<std::uint8_t> late;
    return ReadWhatCame(late, reason);
}

TAnswer TLineLink::Ask(std::uint8_t station, bool unhurried) {
    return config_.kind == TLineKind::ModbusTcp ? AskModbusTcp(station) : AskRtu(station, unhurried);
}

// Everything that came within the wait, read at its end as the readout
// reads it. Reading: the bytes are there to be checked.
TOutcome TLineLink::ReadAfterTheWait(std::vector<std::uint8_t>& reply, long long untilUs, std::string& reason) {
    if (!PauseUnlessStopped(stopFd_, untilUs))
        return TOutcome::Stopped;
    return ReadWhatCame(reply, reason) ? TOutcome::Reading : TOutcome::Lost;
}

// The reply is whole at 11 bytes, or 19 behind the echo of the request;
// then the line must stay silent for the silent interval, and a reply that
// goes on is too long. A reply that never comes whole costs the wait.
TOutcome TLineLink::ReadUntilWholeAndSilent(std::vector<std::uint8_t>& reply, const std::vector<std::uint8_t>& request,
                                            long long untilUs, std::string& reason) {
    bool whole = false;
    for (;;) {
        const int ready = WaitReadable(whole ? std::min(untilUs, MonotonicUs() + silentUs_) : untilUs);
        if (ready == -1)
            return TOutcome::Stopped;
        if (ready == -2 || (ready == 1 && !ReadSome(reply, reason, true).has_value()))
            return TOutcome::Lost;
        if (ready == 0 && (whole || MonotonicUs() >= untilUs))
            return TOutcome::Reading;
        if (!whole && WholeRtuReply(reply, request)) {
            whole = true;
            // The silence after the reply is waited for in full, even past
            // the reply wait.
            untilUs = std::max(untilUs, MonotonicUs() + silentUs_);
        }
    }
}

// One RTU transaction.
TAnswer TLineLink::AskRtu(std::uint8_t station, bool unhurried) {
    const std::vector<std::uint8_t> request = RequestTo(station);
    TAnswer answer;
    if (!DropWaitingInput(answer.reason) || !WriteAll(request, answer.reason)) {
        answer.outcome = TOutcome::Lost;
        return answer;
    }
    std::vector<std::uint8_t> reply;
    const long long untilUs = MonotonicUs() + static_cast<long long>(replyWaitMs_) * 1000;
    const TOutcome outcome = unhurried ? ReadAfterTheWait(reply, untilUs, answer.reason)
                                       : ReadUntilWholeAndSilent(reply, request, untilUs, answer.reason);
    if (outcome == TOutcome::Lost && answer.reason.empty())
        answer.reason = config_.kind == TLineKind::Serial ? "the device hung up" : "the connection failed";
    if (outcome != TOutcome::Reading) {
        answer.outcome = outcome;
        return answer;
    }
    answer.outcome = TOutcome::NoReading;
    if (const std::optional<int> reading = ReadingOf(reply, station)) {
        answer.outcome = TOutcome::Reading;
        answer.reading = *reading;
    }
    return answer;
}

// MBAP: transaction id, protocol 0, the length of what follows, the unit id
// (the station), then the request PDU. The reply is taken back to the RTU
// frame it stands for, so that it is checked by the same rules; replies to
// other transactions (late ones) are passed over.
TAnswer TLineLink::AskModbusTcp(std::uint8_t station) {
    ++transaction_;
    const std::vector<std::uint8_t> rtu = RequestTo(station);
    // The PDU is the RTU frame without its station and CRC.
    std::vector<std::uint8_t> request(MbapHeaderLength + RequestLength - 3);
    request[0] = static_cast<std::uint8_t>(transaction_ >> 8);
    request[1] = static_cast<std::uint8_t>(transaction_ & 0xFF);
    request[5] = static_cast<std::uint8_t>(RequestLength - 2);
    for (std::size_t i = 0; i + 2 < RequestLength; ++i)
        request[MbapHeaderLength - 1 + i] = rtu[i];
    TAnswer answer;
    if (!WriteAll(request, answer.reason)) {
        answer.outcome = TOutcome::Lost;
        return answer;
    }
    const long long untilUs = MonotonicUs() + static_cast<long long>(replyWaitMs_) * 1000;
    for (;;) {
        while (pending_.size() >= MbapHeaderLength) {
            const std::size_t length = static_cast<std::size_t>(pending_[4]) << 8 | pending_[5];
            if (pending_[2] != 0 || pending_[3] != 0 || length < 2 || length > LongestMbapLength) {
                answer.outcome = TOutcome::Lost;
                answer.reason = "the gateway sent no Modbus TCP frame";
                return answer;
            }
            if (pending_.size() < MbapHeaderLength - 1 + length)
                break;
            const auto end = pending_.begin() + static_cast<std::ptrdiff_t>(MbapHeaderLength - 1 + length);
            const bool ours = pending_[0] == request[0] && pending_[1] == request[1];
            std::vector<std::uint8_t> frame(pending_.begin() + MbapHeaderLength - 1, end);
            pending_.erase(pending_.begin(), end);
            if (!ours)
                continue;
            TBytes crcOf(frame.data(), static_cast<int>(frame.size()));
            const std::uint16_t crc = ModbusCrc(crcOf, crcOf.Length());
            frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
            frame.push_back(static_cast<std::uint8_t>(crc >> 8));
            if (const std::optional<int> reading = ReadingOf(frame, station)) {
                answer.outcome = TOutcome::Reading;
                answer.reading = *reading;
            }
            return answer;
        }
        const int ready = WaitReadable(untilUs);
        if (ready == -1) {
            answer.outcome = TOutcome::Stopped;
            return answer;
        }
        if (ready == 0)
            return answer;
        if (ready == -2 || !ReadSome(pending_, answer.reason, true).has_value()) {
            if (answer.reason.empty())
                answer.reason = "the connection failed";
            answer.outcome = TOutcome::Lost;
            return answer;
        }
    }
}
