// The monitor's one door to the MQTT publisher: a publisher per meter, each
// with the meter's name as its port level, so that topics, payloads, status
// and discovery are the readout's.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "monitor/MonitorConfig.h"

class TReadingPublisher;

class TMqttSink {
public:
    // False, with the reason, when the settings name no usable broker.
    static std::unique_ptr<TMqttSink> Create(const TMqttConfig& config, std::string& reason);
    ~TMqttSink();
    TMqttSink(const TMqttSink&) = delete;
    TMqttSink& operator=(const TMqttSink&) = delete;

    // Publishers for these meters: new ones start, those of meters no longer
    // named publish "offline" and end.
    void UseMeters(const std::vector<std::string>& meters);
    void Reading(const std::string& meter, const std::string& time, int reading);
    void Live(const std::string& meter, bool live);

private:
    struct TTarget;
    explicit TMqttSink(std::unique_ptr<TTarget> target);

    std::unique_ptr<TTarget> target_;
    std::map<std::string, std::unique_ptr<TReadingPublisher>> publishers_;
};
