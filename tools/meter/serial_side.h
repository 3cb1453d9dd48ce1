// The meter's serial line: a pseudo-terminal mapped as a COM port, or a real
// serial device, on which the stations answer the requests addressed to them.
#pragma once

#include <modbus.h>

#include <chrono>

#include "event_log.h"
#include "line_model.h"
#include "meter_options.h"
#include "pty_port.h"
#include "station_bus.h"
#include "wire_frames.h"

class SerialSide {
public:
    SerialSide(const MeterOptions& options, StationBus& bus, EventLog& log);
    ~SerialSide();
    SerialSide(const SerialSide&) = delete;
    SerialSide& operator=(const SerialSide&) = delete;

    // Opens the line and logs "ready"; false with a message on standard error.
    bool Start();
    int Descriptor() const { return portFd_; }
    // How long the meter may wait for input before Tick has something to do;
    // -1 for as long as it likes.
    int TimeoutMs() const;
    // Reads and answers what the line brought.
    void Handle(short events);
    // Re-creates the pseudo-terminal when it is due, drops a request cut short.
    // False when the line is gone for good.
    bool Tick();
    // Closes and re-creates the pseudo-terminal; false when that fails.
    bool Replug();

private:
    bool UsesPty() const { return options_.device.empty(); }
    bool OpenDevice();
    bool OpenPty();
    void Serve(const Frame& request, LineModel::Clock::time_point arrived);
    void Pass(const std::string& kind, const Frame& bytes, LineModel::Clock::time_point start);

    const MeterOptions& options_;
    StationBus& bus_;
    EventLog& log_;
    PtyPort pty_;
    LineModel line_;
    modbus_t* device_ = nullptr;  // opens and sets up a real device
    int portFd_ = -1;
    FrameSplitter requests_{RtuRequestLength};
    LineModel::Clock::time_point lastBytes_;
    LineModel::Clock::time_point nextReplug_;
};
