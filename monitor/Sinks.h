// Where the monitor's accepted readings go: the reading log and, when the
// configuration names a broker, MQTT, each meter under its own name. The
// lines' threads hand readings on while the configuration is applied anew
// on the main thread: a change waits for the readings being handed on, and
// they wait for the change.
#pragma once

#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>

#include "monitor/MonitorConfig.h"

class TMqttSink;

class TSinks {
public:
    TSinks();
    ~TSinks();
    TSinks(const TSinks&) = delete;
    TSinks& operator=(const TSinks&) = delete;

    // Takes the configuration's sinks and meters: a log at another path is
    // closed and the new one opened; a new broker starts anew; the meters
    // that stay keep their publishers and what waits in them. False, with
    // the reason, when the broker's settings cannot be used.
    bool Apply(const TMonitorConfig& config, std::string& reason);
    // Flushes the log and publishes "offline" for every meter.
    void Close();

    // One accepted reading, in tenths of a decibel, of the named meter.
    void Reading(const std::string& meter, int reading);
    // Whether the meter is live, as the readout's digits would show it.
    void Live(const std::string& meter, bool live);

private:
    std::shared_mutex mutex_;
    std::string logPath_;
    bool logOpen_ = false;
    std::unique_ptr<TMqttSink> mqtt_;
    std::optional<TMqttConfig> mqttConfig_;
};
