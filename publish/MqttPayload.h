// The topics and messages of one meter on the broker.
#pragma once

#include <string>

#include "publish/MqttTarget.h"

// PREFIX/NODE/PORT/reading (PREFIX/NODE/PORT/interval when the levels go per
// interval), PREFIX/NODE/PORT/status.
std::string ReadingTopic(const TMqttTarget& target, const std::string& port);
std::string StatusTopic(const TMqttTarget& target, const std::string& port);
// The client id the meter connects with: one per prefix, node and port, so
// that the broker tells a second program publishing the same topics by
// taking the session over.
std::string ClientId(const TMqttTarget& target, const std::string& port);

// {"time":"...","level_dB":65.4,"register":654,"port":"COM9","in_range":true};
// the reading is in tenths of a decibel, the time in ISO 8601 with its offset
// from UTC; in_range is false for a reading the meter's display range does
// not hold, published as the meter said it all the same.
std::string ReadingPayload(const std::string& time, int reading, const std::string& port, bool inRange);

// Home Assistant's discovery of the meter as a sound-pressure sensor: the
// topic and the retained config it reads there. The sensor is available
// while the status is "online" only, and its value expires after
// expireAfterSeconds without a reading.
std::string DiscoveryTopic(const TMqttTarget& target, const std::string& port);
std::string DiscoveryPayload(const TMqttTarget& target, const std::string& port, unsigned expireAfterSeconds);
