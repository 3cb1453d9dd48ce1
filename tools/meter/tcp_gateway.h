// The meter's line behind a gateway on 127.0.0.1: a transparent one that
// carries RTU frames over TCP as they are, and a Modbus TCP server whose
// unit id names the station. Its mode plays the faults of a gateway.
#pragma once

#include <poll.h>

#include <list>
#include <optional>
#include <string>
#include <vector>

#include "event_log.h"
#include "meter_options.h"
#include "station_bus.h"
#include "wire_frames.h"

enum class GatewayProtocol { Rtu, ModbusTcp };

class TcpGateway {
public:
    TcpGateway(StationBus& bus, EventLog& log, GatewayMode mode);
    ~TcpGateway();
    TcpGateway(const TcpGateway&) = delete;
    TcpGateway& operator=(const TcpGateway&) = delete;

    // Listens on 127.0.0.1 at port (0: one the system picks) and logs
    // "listen gateway|modbus-tcp PORT"; false with a message on standard error.
    bool Listen(GatewayProtocol protocol, int port);
    void SetMode(GatewayMode mode);

    // The descriptors to wait on, and what to do when one of them is ready.
    void Watch(std::vector<pollfd>& descriptors) const;
    void Handle(const pollfd& ready);

private:
    struct Listener {
        GatewayProtocol protocol;
        int port;
        int fd;
    };
    struct Connection {
        GatewayProtocol protocol;
        int fd;
        FrameSplitter requests;
    };

    bool Open(Listener& listener);
    void Accept(const Listener& listener);
    void Receive(Connection& connection);
    void Close(Connection& connection, const char* how);
    void ServeRtu(Connection& connection, const Frame& request);
    void ServeModbusTcp(Connection& connection, const Frame& request);
    // The station's answer as its fault times it: nullopt when it stays silent.
    std::optional<StationBus::Answer> AnswerInTime(const Frame& rtuRequest);
    void Send(Connection& connection, const std::string& kind, const Frame& bytes);

    StationBus& bus_;
    EventLog& log_;
    GatewayMode mode_;
    std::vector<Listener> listeners_;
    std::list<Connection> connections_;
};

const char* ProtocolName(GatewayProtocol protocol);
