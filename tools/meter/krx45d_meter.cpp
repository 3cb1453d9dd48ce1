// krx45d-meter: a simulated sound level meter, Modbus RTU slaves on one line
// for the readout to poll, and a gateway to them over TCP. See MeterUsage
// (--help) for what it does.
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "event_log.h"
#include "meter_options.h"
#include "serial_side.h"
#include "station_bus.h"
#include "tcp_gateway.h"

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

int Earlier(int timeoutMs, int otherMs) {
    if (otherMs < 0)
        return timeoutMs;
    return timeoutMs < 0 ? otherMs : std::min(timeoutMs, otherMs);
}

class Meter {
public:
    Meter(const MeterOptions& options, EventLog& log) : options_(options), log_(log), bus_(options.stations, log) {}

    bool Start();
    // Serves until a stop signal is readable from stopSignals, the process
    // of --while-pid has ended, or a command or a failed replug ends the run.
    void Run(int stopSignals);

private:
    bool StartGateway();
    bool WatchedProcessEnded() const;
    void ReadCommands();
    void HandleCommand(const std::string& command);

    const MeterOptions& options_;
    EventLog& log_;
    StationBus bus_;
    std::unique_ptr<SerialSide> serial_;
    std::unique_ptr<TcpGateway> gateway_;
    bool stdinOpen_ = true;
    std::string commandText_;
    bool stopped_ = false;
};

bool Meter::Start() {
    if (!bus_.Start() || !StartGateway())
        return false;
    if (!options_.ServesLine()) {
        log_.Line("ready");
        return true;
    }
    serial_ = std::make_unique<SerialSide>(options_, bus_, log_);
    return serial_->Start();
}

bool Meter::StartGateway() {
    gateway_ = std::make_unique<TcpGateway>(bus_, log_, options_.gatewayMode);
    if (options_.gatewayPort && !gateway_->Listen(GatewayProtocol::Rtu, *options_.gatewayPort))
        return false;
    return !options_.modbusTcpPort || gateway_->Listen(GatewayProtocol::ModbusTcp, *options_.modbusTcpPort);
}

bool Meter::WatchedProcessEnded() const {
    return options_.whilePid > 0 && kill(options_.whilePid, 0) != 0 && errno == ESRCH;
}

void Meter::Run(int stopSignals) {
    while (!stopped_ && !WatchedProcessEnded()) {
        std::vector<pollfd> fds = {{stopSignals, POLLIN, 0},
                                   {stdinOpen_ ? STDIN_FILENO : -1, POLLIN, 0},
                                   {serial_ ? serial_->Descriptor() : -1, POLLIN, 0}};
        gateway_->Watch(fds);
        int timeout = options_.whilePid > 0 ? WhilePidCheckMs : -1;
        if (serial_)
            timeout = Earlier(timeout, serial_->TimeoutMs());
        if (poll(fds.data(), fds.size(), timeout) < 0) {
            if (errno == EINTR)
                continue;
            log_.Line(std::string("error poll: ") + std::strerror(errno));
            return;
        }
        if (fds[0].revents != 0)
            return;
        if (fds[1].revents != 0)
            ReadCommands();
        if (serial_ && !stopped_) {
            serial_->Handle(fds[2].revents);
            stopped_ = !serial_->Tick();
        }
        for (std::size_t i = 3; i < fds.size() && !stopped_; ++i)
            gateway_->Handle(fds[i]);
    }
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
        const std::string line = commandText_.substr(0, end);
        commandText_.erase(0, end + 1);
        const std::size_t first = line.find_first_not_of(" \t\r");
        if (first != std::string::npos)
            HandleCommand(line.substr(first, line.find_last_not_of(" \t\r") - first + 1));
    }
}

void Meter::HandleCommand(const std::string& command) {
    const std::optional<GatewayMode> gatewayMode =
        command.rfind("gateway ", 0) == 0 ? ParseGatewayMode(command.substr(8)) : std::nullopt;
    if (gatewayMode) {
        gateway_->SetMode(*gatewayMode);
    } else if (command == "replug") {
        if (serial_)
            stopped_ = !serial_->Replug();
        else
            std::fprintf(stderr, "krx45d-meter: replug: the meter serves no line\n");
    } else if (command == "quit") {
        stopped_ = true;
    } else if (!bus_.Command(command)) {
        std::fprintf(stderr, "krx45d-meter: unknown command \"%s\" (see --help)\n", command.c_str());
    }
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
    if (log.Failed()) {
        std::perror(options->logPath.c_str());
        return 1;
    }
    Meter meter(*options, log);
    if (!meter.Start())
        return 1;
    meter.Run(stopSignals);
    return 0;
}
