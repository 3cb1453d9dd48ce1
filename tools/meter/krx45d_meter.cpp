// krx45d-meter: a simulated sound level meter, a Modbus RTU slave for the
// readout to poll. See MeterUsage (--help) for what it does.
#include <modbus.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "line_model.h"
#include "meter_options.h"
#include "modbus_crc.h"
#include "pty_port.h"
#include "sound_level.h"

namespace {

// How often the meter looks whether the process given with --while-pid lives.
constexpr int WhilePidCheckMs = 500;

// The stop signals are read from a descriptor that the loop waits on with
// the port: one that comes at any moment ends the wait, where a handler's
// flag could be set just after the loop looked and then be slept through.
int StopSignalsDescriptor() {
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&stopSignals, signal);
    if (sigprocmask(SIG_BLOCK, &stopSignals, nullptr) != 0)
        return -1;
    return signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK);
}

std::string Hex(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    char byte[4];
    for (std::uint8_t value : bytes) {
        std::snprintf(byte, sizeof byte, text.empty() ? "%02X" : " %02X", value);
        text += byte;
    }
    return text;
}

// One line per event, flushed at once so that a reader sees the order of
// events as they happen.
class EventLog {
public:
    explicit EventLog(const std::string& path) : file_(path.empty() ? nullptr : std::fopen(path.c_str(), "w")) {}
    ~EventLog() {
        if (file_)
            std::fclose(file_);
    }
    bool Failed(const std::string& path) const { return !path.empty() && !file_; }
    void Line(const std::string& text) {
        if (!file_)
            return;
        std::fprintf(file_, "%s\n", text.c_str());
        std::fflush(file_);
    }

private:
    std::FILE* file_;
};

double SecondsNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

class Meter {
public:
    Meter(const MeterOptions& options, EventLog& log)
        : options_(options),
          log_(log),
          pty_(PortsEntry(options.port), options.baud, options.takeOver),
          level_(options.seed),
          line_(options.line, options.seed),
          values_(options.values),
          mode_(options.mode) {}
    ~Meter();

    bool Start();
    // Serves until a stop signal is readable from stopSignals, or a command
    // or a failed replug ends the run.
    void Run(int stopSignals);

private:
    bool UsesPty() const { return options_.device.empty(); }
    bool OpenDevice();
    bool OpenPty();
    void ServeRequest();
    void FillRegisters();
    int NextReading();
    std::vector<std::uint8_t> BuildReply(const std::uint8_t* request, int length);
    void SendReply(std::vector<std::uint8_t> reply, const std::vector<std::uint8_t>& request,
                   LineModel::Clock::time_point arrived);
    void Pass(const std::string& kind, const std::vector<std::uint8_t>& bytes, LineModel::Clock::time_point start);
    void ReadCommands();
    void HandleCommand(const std::string& line);
    void Replug();

    const MeterOptions& options_;
    EventLog& log_;
    PtyPort pty_;
    SoundLevel level_;
    LineModel line_;
    std::vector<int> values_;
    std::size_t nextValue_ = 0;
    std::optional<int> fixedValue_;
    ReplyMode mode_;
    modbus_t* context_ = nullptr;
    modbus_mapping_t* registers_ = nullptr;
    int portFd_ = -1;
    // libmodbus writes its reply here, so that the meter can log it and play
    // its faults before the bytes go out on the line.
    int replyPair_[2] = {-1, -1};
    bool stdinOpen_ = true;
    std::string commandText_;
    bool stopped_ = false;
};

Meter::~Meter() {
    if (context_) {
        if (UsesPty())
            modbus_set_socket(context_, -1);
        else
            modbus_close(context_);
        modbus_free(context_);
    }
    if (registers_)
        modbus_mapping_free(registers_);
    for (int fd : replyPair_) {
        if (fd >= 0)
            close(fd);
    }
}

bool Meter::Start() {
    registers_ = modbus_mapping_new_start_address(0, 0, 0, 0, 0, 0, 0, 3);
    if (!registers_ || socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, replyPair_) != 0) {
        std::perror("krx45d-meter");
        return false;
    }
    if (!(UsesPty() ? OpenPty() : OpenDevice()))
        return false;
    modbus_set_slave(context_, options_.station);
    log_.Line("ready " + options_.port + " " + (UsesPty() ? pty_.SlavePath() : options_.device));
    return true;
}

bool Meter::OpenDevice() {
    context_ = modbus_new_rtu(options_.device.c_str(), options_.baud, 'N', 8, 1);
    if (!context_ || modbus_connect(context_) != 0) {
        std::fprintf(stderr, "krx45d-meter: cannot open %s: %s\n", options_.device.c_str(), modbus_strerror(errno));
        return false;
    }
    portFd_ = modbus_get_socket(context_);
    return true;
}

bool Meter::OpenPty() {
    // An RTU context that is never connected: it reads and writes whatever
    // descriptor it is given, here the pty's master side.
    context_ = modbus_new_rtu("/dev/null", options_.baud, 'N', 8, 1);
    if (!context_ || !pty_.Open())
        return false;
    portFd_ = pty_.MasterFd();
    modbus_set_socket(context_, portFd_);
    return true;
}

void Meter::Run(int stopSignals) {
    auto nextReplug = std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.replugEveryMs);
    while (!stopped_) {
        pollfd fds[3] = {{portFd_, POLLIN, 0}, {stdinOpen_ ? STDIN_FILENO : -1, POLLIN, 0}, {stopSignals, POLLIN, 0}};
        int timeout = options_.whilePid > 0 ? WhilePidCheckMs : -1;
        if (options_.replugEveryMs > 0 && UsesPty()) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(nextReplug - std::chrono::steady_clock::now());
            const int replugTimeout = static_cast<int>(std::max<long long>(0, left.count()));
            timeout = timeout < 0 ? replugTimeout : std::min(timeout, replugTimeout);
        }
        if (options_.whilePid > 0 && kill(options_.whilePid, 0) != 0 && errno == ESRCH)
            return;
        if (poll(fds, 3, timeout) < 0) {
            if (errno == EINTR)
                continue;
            log_.Line(std::string("error poll: ") + modbus_strerror(errno));
            return;
        }
        if (options_.replugEveryMs > 0 && UsesPty() && std::chrono::steady_clock::now() >= nextReplug) {
            Replug();
            nextReplug = std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.replugEveryMs);
            continue;
        }
        if (fds[2].revents != 0)
            return;
        if (fds[1].revents != 0)
            ReadCommands();
        if (fds[0].revents & (POLLHUP | POLLERR)) {
            // No program holds the pty's slave: the master reports a hang-up
            // until one opens it again, so poll would return at once.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } else if (fds[0].revents & POLLIN) {
            ServeRequest();
        }
    }
}

void Meter::ServeRequest() {
    std::uint8_t request[MODBUS_RTU_MAX_ADU_LENGTH];
    const int length = modbus_receive(context_, request);
    const LineModel::Clock::time_point arrived = LineModel::Clock::now();
    if (length < 0) {
        log_.Line(std::string("error ") + modbus_strerror(errno));
        return;
    }
    if (length == 0) {
        log_.Line("ignored");
        return;
    }
    const std::vector<std::uint8_t> requestBytes(request, request + length);
    log_.Line("request " + Hex(requestBytes));
    FillRegisters();
    SendReply(BuildReply(request, length), requestBytes, arrived);
}

int Meter::NextReading() {
    if (fixedValue_)
        return *fixedValue_;
    if (!values_.empty())
        return values_[nextValue_++ % values_.size()];
    return level_.TenthsAt(SecondsNow());
}

void Meter::FillRegisters() {
    registers_->tab_input_registers[0] = 0;
    registers_->tab_input_registers[1] = static_cast<std::uint16_t>(NextReading());
    registers_->tab_input_registers[2] = 0;
}

std::vector<std::uint8_t> Meter::BuildReply(const std::uint8_t* request, int length) {
    modbus_set_socket(context_, replyPair_[0]);
    const int sent = mode_.kind == ReplyKind::Exception
                         ? modbus_reply_exception(context_, request, static_cast<unsigned>(mode_.amount))
                         : modbus_reply(context_, request, length, registers_);
    const int error = errno;
    modbus_set_socket(context_, portFd_);
    if (sent <= 0) {
        if (sent < 0)
            log_.Line(std::string("error reply: ") + modbus_strerror(error));
        return {};
    }
    std::vector<std::uint8_t> reply(static_cast<std::size_t>(sent));
    const ssize_t got = read(replyPair_[1], reply.data(), reply.size());
    reply.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return reply;
}

// The request was on the wire from when it arrived; the reply starts once
// the request has ended there.
void Meter::SendReply(std::vector<std::uint8_t> reply, const std::vector<std::uint8_t>& request,
                      LineModel::Clock::time_point arrived) {
    if (reply.empty())
        return;
    LineModel::Clock::time_point start = line_.End(portFd_, request.size(), arrived);
    switch (mode_.kind) {
    case ReplyKind::Silent: log_.Line("no reply"); return;
    case ReplyKind::Late: start += std::chrono::milliseconds(mode_.amount); break;
    case ReplyKind::Partial: reply.resize(std::min(reply.size(), static_cast<std::size_t>(mode_.amount))); break;
    case ReplyKind::Extra: reply.resize(reply.size() + static_cast<std::size_t>(mode_.amount), 0); break;
    case ReplyKind::BadCrc: reply.back() = static_cast<std::uint8_t>(reply.back() ^ 0xFF); break;
    case ReplyKind::OtherStation:
        reply.front() = static_cast<std::uint8_t>(mode_.amount);
        SealFrame(reply);
        break;
    case ReplyKind::Echo:
        // A two-wire adapter hears its own request as it goes out.
        Pass("echo", request, arrived);
        break;
    case ReplyKind::Normal:
    case ReplyKind::Exception: break;
    }
    Pass("reply", reply, start);
}

void Meter::Pass(const std::string& kind, const std::vector<std::uint8_t>& bytes, LineModel::Clock::time_point start) {
    if (bytes.empty())
        return;
    const std::vector<std::uint8_t> arrived = line_.Carry(portFd_, bytes, start);
    log_.Line(kind + " " + Hex(bytes));
    if (arrived != bytes)
        log_.Line("noise " + Hex(arrived));
}

void Meter::ReadCommands() {
    char buffer[256];
    const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
    if (got <= 0) {
        stdinOpen_ = false;
        return;
    }
    commandText_.append(buffer, static_cast<std::size_t>(got));
    for (std::size_t end; (end = commandText_.find('\n')) != std::string::npos;) {
        HandleCommand(commandText_.substr(0, end));
        commandText_.erase(0, end + 1);
    }
}

void Meter::HandleCommand(const std::string& line) {
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return;
    const std::string command = line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
    if (command.find_first_not_of("0123456789") == std::string::npos && command.size() <= 5 &&
        std::stoi(command) <= 65535) {
        fixedValue_ = std::stoi(command);
        log_.Line("value " + std::to_string(*fixedValue_));
    } else if (command == "simulate") {
        fixedValue_.reset();
        values_.clear();
        log_.Line("simulate");
    } else if (command.rfind("mode ", 0) == 0 && ParseReplyMode(command.substr(5))) {
        mode_ = *ParseReplyMode(command.substr(5));
        log_.Line("mode " + DescribeReplyMode(mode_));
    } else if (command == "replug") {
        Replug();
    } else if (command == "quit") {
        stopped_ = true;
    } else {
        std::fprintf(stderr, "krx45d-meter: unknown command \"%s\" (see --help)\n", command.c_str());
    }
}

void Meter::Replug() {
    if (!UsesPty()) {
        std::fprintf(stderr, "krx45d-meter: replug works on the pseudo-terminal only\n");
        return;
    }
    pty_.Close();
    if (!pty_.Open()) {
        stopped_ = true;
        return;
    }
    portFd_ = pty_.MasterFd();
    modbus_set_socket(context_, portFd_);
    log_.Line("replug " + pty_.SlavePath());
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<MeterOptions> options = ParseMeterOptions(argc, argv);
    if (!options)
        return 2;
    if (options->help) {
        std::fputs(MeterUsage, stdout);
        return 0;
    }
    if (options->version) {
        std::fputs("krx45d-meter " KRX45D_VERSION "\n", stdout);
        return 0;
    }
    const int stopSignals = StopSignalsDescriptor();
    if (stopSignals < 0) {
        std::perror("krx45d-meter: stop signals");
        return 1;
    }
    EventLog log(options->logPath);
    if (log.Failed(options->logPath)) {
        std::perror(options->logPath.c_str());
        return 1;
    }
    Meter meter(*options, log);
    if (!meter.Start())
        return 1;
    meter.Run(stopSignals);
    return 0;
}
