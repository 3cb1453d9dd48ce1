/*
 * Checks a request, finds its station by the address byte and lets libmodbus build the reply from
 * a register map refilled each time. The reply goes into one end of a socket pair and is read back
 * from the other, so the caller gets it as bytes. Start must succeed before Take is called.
 * Stations share the context, the map and the socket pair, so requests have to be handled one at a
 * time.
 */
#include "station_bus.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <sstream>

// The vector is filled only here. Find and Answer hand out pointers into it, which growing it
// later could invalidate.
StationBus::StationBus(const std::vector<StationOptions>& stations, EventLog& log) : log_(log) {
    for (const StationOptions& station : stations)
        stations_.emplace_back(station);
}

StationBus::~StationBus() {
    if (context_)
        modbus_free(context_);
    if (registers_)
        modbus_mapping_free(registers_);
    for (int fd : replyPair_) {
        if (fd >= 0)
            close(fd);
    }
}

bool StationBus::Start() {
    // An RTU context that is never connected: it writes its replies to
    // whatever descriptor it is given.
    context_ = modbus_new_rtu("/dev/null", 19200, 'N', 8, 1);
    // Only input registers 0 to 2 exist; libmodbus answers a read outside them with an exception
    // reply.
    registers_ = modbus_mapping_new_start_address(0, 0, 0, 0, 0, 0, 0, 3);
    if (!context_ || !registers_ || socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, replyPair_) != 0) {
        std::perror("krx45d-meter");
        return false;
    }
    modbus_set_socket(context_, replyPair_[0]);
    return true;
}

Station* StationBus::Find(int address) {
    for (Station& station : stations_)
        if (station.Address() == address)
            return &station;
    return nullptr;
}

std::optional<StationBus::Answer> StationBus::Take(const Frame& request) {
    // Checked before the address is used, since a damaged address byte could select the wrong
    // station.
    if (!CrcHolds(request)) {
        log_.Line(std::string("error ") + modbus_strerror(EMBBADCRC));
        return std::nullopt;
    }
    Station* station = Find(request[0]);
    if (!station) {
        log_.Line("ignored");
        return std::nullopt;
    }
    return Answer{station, Reply(*station, request)};
}

Frame StationBus::Reply(Station& station, const Frame& request) {
    registers_->tab_input_registers[0] = 0;
    // A reading is taken for each request that gets here, even if it asks for something else or
    // ends in an exception, so a configured list moves on by one.
    registers_->tab_input_registers[1] = static_cast<std::uint16_t>(station.NextReading());
    registers_->tab_input_registers[2] = 0;
    modbus_set_slave(context_, station.Address());
    const ReplyMode& mode = station.Mode();
    const int length = static_cast<int>(request.size());
    // In exception mode, amount is the exception code to send.
    const int sent = mode.kind == ReplyKind::Exception
                         ? modbus_reply_exception(context_, request.data(), static_cast<unsigned>(mode.amount))
                         : modbus_reply(context_, request.data(), length, registers_);
    // Without this check the read below would wait for bytes that were not written.
    if (sent <= 0) {
        if (sent < 0)
            log_.Line(std::string("error reply: ") + modbus_strerror(errno));
        return {};
    }
    Frame reply(static_cast<std::size_t>(sent));
    // Both ends belong to this process and the reply is already in the socket's buffer, so the
    // read finds it at once.
    const ssize_t got = read(replyPair_[1], reply.data(), reply.size());
    reply.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return reply;
}

bool StationBus::Command(const std::string& command) {
    std::istringstream words(command);
    std::string first;
    int address = 0;
    // Without the leading word, the whole command goes to the first station, so "654" sets that
    // station's value.
    if (words >> first && first == "station") {
        if (!(words >> address) || !Find(address))
            return false;
        std::string rest;
        // Skipping the blanks first turns "station 10 mode silent" into "mode silent" for station
        // 10.
        std::getline(words >> std::ws, rest);
        return StationCommand(*Find(address), rest, " station " + std::to_string(address));
    }
    return StationCommand(stations_.front(), command, "");
}

bool StationBus::StationCommand(Station& station, const std::string& command, const std::string& suffix) {
    // The length is tested before stoi so that the number cannot overflow: 123456 stops at the
    // length, 99999 at the range. A sign is not a digit, so "-5" is no value either.
    if (!command.empty() && command.find_first_not_of("0123456789") == std::string::npos && command.size() <= 5 &&
        std::stoi(command) <= 65535) {
        station.Hold(std::stoi(command));
        log_.Line("value " + std::to_string(std::stoi(command)) + suffix);
        return true;
    }
    if (command == "simulate") {
        station.Simulate();
        log_.Line("simulate" + suffix);
        return true;
    }
    const std::optional<ReplyMode> mode =
        command.rfind("mode ", 0) == 0 ? ParseReplyMode(command.substr(5)) : std::nullopt;
    // An unknown command or mode leaves the station as it was and logs nothing here.
    if (!mode)
        return false;
    station.SetMode(*mode);
    log_.Line("mode " + DescribeReplyMode(*mode) + suffix);
    return true;
}
