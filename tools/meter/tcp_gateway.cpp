/*
 * Carries Modbus requests from TCP clients on the loopback address to the station bus and sends
 * the answers back, while playing faults of the gateway and of its stations. The caller polls what
 * Watch lists and passes each result to Handle, which accepts a new connection or reads from an
 * open one. Read bytes gather in the connection's splitter, and each whole request goes through
 * ServeRtu or ServeModbusTcp, AnswerInTime and Send. All of it runs on the caller's thread without
 * locks, and mode_ decides whether connections are taken, reset, ignored or served.
 */
#include "tcp_gateway.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

const char* ProtocolName(GatewayProtocol protocol) {
    return protocol == GatewayProtocol::Rtu ? "gateway" : "modbus-tcp";
}

// The bus and the log are kept by reference, so both have to outlive every use of the gateway.
TcpGateway::TcpGateway(StationBus& bus, EventLog& log, GatewayMode mode) : bus_(bus), log_(log), mode_(mode) {}

TcpGateway::~TcpGateway() {
    for (Connection& connection : connections_)
        close(connection.fd);
    for (const Listener& listener : listeners_)
        if (listener.fd >= 0)
            close(listener.fd);
}

bool TcpGateway::Listen(GatewayProtocol protocol, int port) {
    listeners_.push_back({protocol, port, -1});
    if (!Open(listeners_.back()))
        return false;
    log_.Line(std::string("listen ") + ProtocolName(protocol) + " " + std::to_string(listeners_.back().port));
    // Even a gateway that starts down is opened once: that settles the port to log and to bind
    // when it comes up. Only then is the descriptor given up.
    if (mode_ == GatewayMode::Down) {
        close(listeners_.back().fd);
        listeners_.back().fd = -1;
    }
    return true;
}

// Bound again to the port it had, so that a gateway that comes back up is
// found where it was.
bool TcpGateway::Open(Listener& listener) {
    listener.fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(listener.port));
    socklen_t length = sizeof address;
    // The chain stops at the first call that fails, so errno still tells that call's reason when
    // the message is printed. SO_REUSEADDR lets the port be bound again while old connections to
    // it linger in TIME_WAIT.
    if (listener.fd < 0 || setsockopt(listener.fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0 ||
        bind(listener.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener.fd, 16) != 0 ||
        getsockname(listener.fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::fprintf(stderr, "krx45d-meter: cannot listen on 127.0.0.1:%d: %s\n", listener.port, std::strerror(errno));
        if (listener.fd >= 0)
            close(listener.fd);
        listener.fd = -1;
        return false;
    }
    // For port 0 the system's choice replaces the 0: if it picks 40123, a later Open binds 40123
    // and not another free port.
    listener.port = ntohs(address.sin_port);
    return true;
}

void TcpGateway::SetMode(GatewayMode mode) {
    if (mode == GatewayMode::Down) {
        // Close takes the connection out of the list, so the front is taken anew each time instead
        // of walking the list with an iterator.
        while (!connections_.empty())
            Close(connections_.front(), "close");
        for (Listener& listener : listeners_) {
            if (listener.fd >= 0)
                close(listener.fd);
            listener.fd = -1;
        }
    } else if (mode_ == GatewayMode::Down) {
        // Listeners are reopened only when the old mode was Down, which is why mode_ is set after
        // this. A change between two other modes leaves listeners and connections as they are.
        for (Listener& listener : listeners_)
            Open(listener);
    }
    mode_ = mode;
    log_.Line("gateway " + DescribeGatewayMode(mode));
}

// Appends to what the caller already has in the vector. Accept, Close and SetMode change the set,
// so it has to be built afresh before each poll.
void TcpGateway::Watch(std::vector<pollfd>& descriptors) const {
    for (const Listener& listener : listeners_)
        if (listener.fd >= 0)
            descriptors.push_back({listener.fd, POLLIN, 0});
    for (const Connection& connection : connections_)
        descriptors.push_back({connection.fd, POLLIN, 0});
}

void TcpGateway::Handle(const pollfd& ready) {
    // Any event counts, not just POLLIN: a hang-up or an error also leads to Receive, where recv
    // tells of it.
    if (ready.revents == 0)
        return;
    for (const Listener& listener : listeners_)
        if (listener.fd == ready.fd) {
            Accept(listener);
            return;
        }
    for (Connection& connection : connections_)
        if (connection.fd == ready.fd) {
            // Receive may erase this very connection, so the loop has to end here and not step on
            // from it.
            Receive(connection);
            return;
        }
}

void TcpGateway::Accept(const Listener& listener) {
    const int fd = accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
        log_.Line(std::string("error accept: ") + std::strerror(errno));
        return;
    }
    // The protocol of the listener fixes for the life of the connection how its bytes are cut into
    // requests.
    const FrameLength length = listener.protocol == GatewayProtocol::Rtu ? RtuRequestLength : MbapFrameLength;
    connections_.push_back({listener.protocol, fd, FrameSplitter(length)});
    log_.Line(std::string("accept ") + ProtocolName(listener.protocol));
}

// The connection is destroyed here, so the caller's reference is dead afterwards and the caller
// has to return without touching it. The log line comes first because it still needs the protocol.
void TcpGateway::Close(Connection& connection, const char* how) {
    log_.Line(std::string(how) + " " + ProtocolName(connection.protocol));
    close(connection.fd);
    // Found by address, since two connections may have the same protocol and hold equal bytes.
    connections_.remove_if([&](const Connection& each) { return &each == &connection; });
}

void TcpGateway::Receive(Connection& connection) {
    std::uint8_t bytes[512];
    // At most 512 bytes are taken at a time; what is left stays in the socket and makes the next
    // poll report it again.
    const ssize_t got = recv(connection.fd, bytes, sizeof bytes, 0);
    if (got <= 0) {
        Close(connection, "close");
        return;
    }
    if (mode_ == GatewayMode::Reset) {
        // No lingering on close: the peer gets a reset instead of an end.
        const linger abort{1, 0};
        setsockopt(connection.fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        Close(connection, "reset");
        return;
    }
    // Swallowed bytes never reach the splitter, so they are not answered later when the mode
    // changes.
    if (mode_ == GatewayMode::Mute) {
        log_.Bytes("swallow", Frame(bytes, bytes + got));
        return;
    }
    connection.requests.Add(bytes, static_cast<std::size_t>(got));
    // One read may hold several requests or only part of one. With 8-byte requests, 20 bytes give
    // two frames and leave 4 pending for the next read.
    while (const std::optional<Frame> request = connection.requests.Next()) {
        if (connection.protocol == GatewayProtocol::Rtu)
            ServeRtu(connection, *request);
        else
            ServeModbusTcp(connection, *request);
    }
}

std::optional<StationBus::Answer> TcpGateway::AnswerInTime(const Frame& rtuRequest) {
    std::optional<StationBus::Answer> answer = bus_.Take(rtuRequest);
    // No answer from the bus and an empty reply are treated alike: nothing is sent and the
    // connection stays open.
    if (!answer || answer->reply.empty())
        return std::nullopt;
    const ReplyMode& mode = answer->station->Mode();
    if (mode.kind == ReplyKind::Silent) {
        log_.Line("no reply station " + std::to_string(answer->station->Address()));
        return std::nullopt;
    }
    if (mode.kind == ReplyKind::Late)
        std::this_thread::sleep_for(std::chrono::milliseconds(mode.amount));
    return answer;
}

void TcpGateway::ServeRtu(Connection& connection, const Frame& request) {
    log_.Bytes("request", request);
    const std::optional<StationBus::Answer> answer = AnswerInTime(request);
    if (!answer)
        return;
    const ReplyMode& mode = answer->station->Mode();
    // An echoing station sends the request back first and then its reply, as two separate sends.
    if (mode.kind == ReplyKind::Echo)
        Send(connection, "echo", request);
    Send(connection, "reply", SpoilReply(mode, answer->reply, FrameKind::Rtu));
}

void TcpGateway::ServeModbusTcp(Connection& connection, const Frame& request) {
    log_.Bytes("mbap-request", request);
    // More than the 7 header bytes are needed, so that a function code follows the unit id. The
    // size is tested first because bytes 2 and 3, the protocol id, may not be there.
    if (request.size() <= MbapHeaderLength || request[2] != 0 || request[3] != 0) {
        log_.Line("error not a Modbus TCP request");
        return;
    }
    const std::optional<StationBus::Answer> answer = AnswerInTime(RtuFromMbap(request));
    if (!answer)
        return;
    // The reply is spoiled after its conversion, so the fault lands in the Modbus TCP frame as the
    // client gets it.
    Send(connection, "mbap-reply",
         SpoilReply(answer->station->Mode(), MbapFromRtu(request, answer->reply), FrameKind::Mbap));
}

void TcpGateway::Send(Connection& connection, const std::string& kind, const Frame& bytes) {
    if (bytes.empty())
        return;
    // A peer that has gone loses the bytes, as on a real gateway.
    if (send(connection.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0)
        log_.Line(std::string("error send: ") + std::strerror(errno));
    log_.Bytes(kind, bytes);
}
