// Where the monitor's accepted readings go: the reading log and, when the
// configuration names a broker, MQTT, each meter under its own name. The
// lines' threads hand readings on while the configuration is applied anew
// on the main thread: a change waits for the readings being handed on, and
// they wait for the change.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>

#include "monitor/MonitorConfig.h"

class TMqttSink;
class TReadingLog;

class TSinks {
public:
    TSinks();
    ~TSinks();
    TSinks(const TSinks&) = delete;
    TSinks& operator=(const TSinks&) = delete;

    // Takes the configuration's sinks and meters: the logs still named stay
    // open, one writer for each file however many meters it takes, those
    // no longer named are closed and new ones opened; a new broker starts
    // anew; the meters that stay keep their publishers and what waits in
    // them. False, with the reason, when the broker's settings cannot be
    // used.
    bool Apply(const TMonitorConfig& config, std::string& reason);
    // Flushes the logs and publishes "offline" for every meter.
    void Close();

    // One accepted reading, in tenths of a decibel, of the named meter;
    // inRange: whether the readout's digits could show it.
    void Reading(const std::string& meter, int reading, bool inRange);
    // Whether readings of the meter still come.
    void Live(const std::string& meter, bool live);

private:
    std::shared_mutex mutex_;
    // The writers by their file, and the writer of each meter with a log.
    std::map<std::string, std::unique_ptr<TReadingLog>> logs_;
    std::map<std::string, TReadingLog*> logOfMeter_;
    std::unique_ptr<TMqttSink> mqtt_;
    std::optional<TMqttConfig> mqttConfig_;
};
