// The topics and messages of one meter on the broker.
#pragma once

#include <string>

#include "publish/MqttTarget.h"

// PREFIX/NODE/PORT/reading (PREFIX/NODE/PORT/interval when the levels go per
// interval), PREFIX/NODE/PORT/status.
std::string ReadingTopic(const TMqttTarget& target, const std::string& port);
std::string StatusTopic(const TMqttTarget& target, const std::string& port);

// {"time":"...","level_dB":65.4,"register":654,"port":"COM9"}; the reading is
// in tenths of a decibel, the time in ISO 8601 with its offset from UTC.
std::string ReadingPayload(const std::string& time, int reading, const std::string& port);

// Home Assistant's discovery of the meter as a sound-pressure sensor: the
// topic and the retained config it reads there.
std::string DiscoveryTopic(const TMqttTarget& target, const std::string& port);
std::string DiscoveryPayload(const TMqttTarget& target, const std::string& port);
