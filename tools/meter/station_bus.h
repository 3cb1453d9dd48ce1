// The stations that share the line, and libmodbus's replies for them: a
// request goes to the station it names, and no other answers it.
#pragma once

#include <modbus.h>

#include <optional>
#include <string>
#include <vector>

#include "event_log.h"
#include "station.h"
#include "wire_frames.h"

class StationBus {
public:
    StationBus(const std::vector<StationOptions>& stations, EventLog& log);
    ~StationBus();
    StationBus(const StationBus&) = delete;
    StationBus& operator=(const StationBus&) = delete;

    // The register map and the descriptors libmodbus writes its replies to;
    // false with a message on standard error when they cannot be had.
    bool Start();

    struct Answer {
        const Station* station;
        Frame reply;  // as the station means it; its fault is played on the way out
    };
    // The answer to an RTU request, which the caller has logged: nullopt
    // when its CRC is broken or it is for no station here, both logged.
    std::optional<Answer> Take(const Frame& request);

    // A station's command ("654", "simulate", "mode silent"), prefixed with
    // "station S " for station S and else for the first; false when it is none.
    bool Command(const std::string& command);

private:
    Station* Find(int address);
    Frame Reply(Station& station, const Frame& request);
    bool StationCommand(Station& station, const std::string& command, const std::string& suffix);

    std::vector<Station> stations_;
    EventLog& log_;
    modbus_t* context_ = nullptr;
    modbus_mapping_t* registers_ = nullptr;
    // libmodbus writes its reply into one end and the meter reads it from the
    // other, so that the reply can be logged and spoilt before it goes out.
    int replyPair_[2] = {-1, -1};
};
