/*
 * Reads request bytes from a pty or a real device, cuts them into frames, gets each answer from
 * the bus and sends it with the line's timing and the station's fault. After Start, the caller
 * waits on Descriptor for at most TimeoutMs, hands the events to Handle and lets Tick do the timed
 * work. Reading and sending go through portFd_ for both kinds of line. A replug replaces that
 * descriptor, so callers must fetch it again afterwards.
 */
#include "serial_side.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <thread>

namespace {

// A request whose rest has not come within this time is dropped: the
// program gave up on it, and its bytes must not spoil the next one.
constexpr auto RequestRestMs = std::chrono::milliseconds(100);

// The cast cuts off fractions, so one is added: with 4.6 ms left, waiting 4 would wake too early,
// while 5 reaches the moment. A moment 3 ms past gives 0.
int MsUntil(LineModel::Clock::time_point moment) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(moment - LineModel::Clock::now());
    return static_cast<int>(std::max<long long>(0, left.count() + 1));
}

}  // namespace

// The options are kept by reference and must outlive this object. The pty member exists even with
// a real device, but creates nothing until it is opened. The first station's seed also drives the
// line, so the station list must not be empty.
SerialSide::SerialSide(const MeterOptions& options, StationBus& bus, EventLog& log)
    : options_(options),
      bus_(bus),
      log_(log),
      pty_(PortsEntry(options.port), options.baud, options.takeOver),
      line_(options.line, options.stations.front().seed.value_or(1)),
      nextReplug_(LineModel::Clock::now() + std::chrono::milliseconds(options.replugEveryMs)) {}

SerialSide::~SerialSide() {
    if (device_) {
        modbus_close(device_);
        modbus_free(device_);
    }
}

bool SerialSide::Start() {
    if (!(UsesPty() ? OpenPty() : OpenDevice()))
        return false;
    log_.Line("ready " + options_.port + " " + (UsesPty() ? pty_.SlavePath() : options_.device));
    return true;
}

bool SerialSide::OpenDevice() {
    device_ = modbus_new_rtu(options_.device.c_str(), options_.baud, 'N', 8, 1);
    if (!device_ || modbus_connect(device_) != 0) {
        std::fprintf(stderr, "krx45d-meter: cannot open %s: %s\n", options_.device.c_str(), modbus_strerror(errno));
        return false;
    }
    // libmodbus only opens and configures the device; from here on its descriptor is read
    // directly, just like the pty's master.
    portFd_ = modbus_get_socket(device_);
    return true;
}

bool SerialSide::OpenPty() {
    if (!pty_.Open())
        return false;
    portFd_ = pty_.MasterFd();
    return true;
}

int SerialSide::TimeoutMs() const {
    // -1 must not enter the minimum below, as it would beat any real wait. With a replug due in
    // 3000 ms and a partial request 40 ms old, the result is about 60.
    int timeout = -1;
    if (options_.replugEveryMs > 0 && UsesPty())
        timeout = MsUntil(nextReplug_);
    if (!requests_.Pending().empty()) {
        const int rest = MsUntil(lastBytes_ + RequestRestMs);
        timeout = timeout < 0 ? rest : std::min(timeout, rest);
    }
    return timeout;
}

bool SerialSide::Tick() {
    const LineModel::Clock::time_point now = LineModel::Clock::now();
    // The time counts from the latest bytes, not the first, so a slow request stays alive as long
    // as its pieces keep coming.
    if (!requests_.Pending().empty() && now >= lastBytes_ + RequestRestMs) {
        log_.Line("error incomplete request " + Hex(requests_.Pending()));
        requests_.Drop();
    }
    if (options_.replugEveryMs > 0 && UsesPty() && now >= nextReplug_) {
        // Counted from now rather than from the missed moment, so a long delay does not lead to
        // several replugs in a row.
        nextReplug_ = now + std::chrono::milliseconds(options_.replugEveryMs);
        return Replug();
    }
    return true;
}

void SerialSide::Handle(short events) {
    if (events & (POLLHUP | POLLERR)) {
        // No program holds the pty's slave: the master reports a hang-up
        // until one opens it again, so poll would return at once.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return;
    }
    if (!(events & POLLIN))
        return;
    std::uint8_t bytes[512];
    const ssize_t got = read(portFd_, bytes, sizeof bytes);
    // Taken right after the read, before logging and answering use up time. Requests that came in
    // one read share this moment.
    const LineModel::Clock::time_point arrived = LineModel::Clock::now();
    // A pty master reports EIO while no program has the slave open, which is an ordinary state
    // here and not worth a log line.
    if (got < 0 && errno != EAGAIN && errno != EINTR && errno != EIO)
        log_.Line(std::string("error ") + modbus_strerror(errno));
    if (got <= 0)
        return;
    requests_.Add(bytes, static_cast<std::size_t>(got));
    lastBytes_ = arrived;
    // One read can complete several requests. An unfinished rest stays pending for the next read,
    // or until Tick drops it.
    while (const std::optional<Frame> request = requests_.Next())
        Serve(*request, arrived);
}

// The request was on the wire from when it arrived; the reply starts once
// the request has ended there.
void SerialSide::Serve(const Frame& request, LineModel::Clock::time_point arrived) {
    log_.Bytes("request", request);
    const std::optional<StationBus::Answer> answer = bus_.Take(request);
    if (!answer || answer->reply.empty())
        return;
    const ReplyMode& mode = answer->station->Mode();
    LineModel::Clock::time_point start = line_.End(portFd_, request.size(), arrived);
    switch (mode.kind) {
    // The bus has already taken a reading by now, so with the values 500 and 600 a silent reply
    // still uses up 500.
    case ReplyKind::Silent: log_.Line("no reply station " + std::to_string(answer->station->Address())); return;
    case ReplyKind::Late: start += std::chrono::milliseconds(mode.amount); break;
    case ReplyKind::Echo:
        // A two-wire adapter hears its own request as it goes out.
        Pass("echo", request, arrived);
        break;
    default: break;
    }
    Pass("reply", SpoilReply(mode, answer->reply, FrameKind::Rtu), start);
}

void SerialSide::Pass(const std::string& kind, const Frame& bytes, LineModel::Clock::time_point start) {
    // A spoilt reply can have no bytes left, and then nothing is sent or logged.
    if (bytes.empty())
        return;
    const Frame arrived = line_.Carry(portFd_, bytes, start);
    // The log shows the bytes as they were handed to the line, with a second entry only if the
    // line changed them.
    log_.Bytes(kind, bytes);
    if (arrived != bytes)
        log_.Bytes("noise", arrived);
}

bool SerialSide::Replug() {
    if (!UsesPty()) {
        std::fprintf(stderr, "krx45d-meter: replug works on the pseudo-terminal only\n");
        return true;
    }
    // Closing comes first: it frees the entry in the ports folder, which Open would otherwise find
    // occupied.
    pty_.Close();
    // Half a request from the old pty must not be joined to the first bytes from the new one.
    requests_.Drop();
    if (!pty_.Open())
        return false;
    portFd_ = pty_.MasterFd();
    log_.Line("replug " + pty_.SlavePath());
    return true;
}
