// The reading log and the MQTT publishers, fed by the lines' threads.
#include "monitor/Sinks.h"

#include <mutex>

#include "monitor/MqttSink.h"
#include "platform/win32/WinTime.h"
#include "publish/ReadingLog.h"

TSinks::TSinks() = default;

TSinks::~TSinks() { Close(); }

bool TSinks::Apply(const TMonitorConfig& config, std::string& reason) {
    const std::unique_lock change(mutex_);
    if (config.mqtt != mqttConfig_) {
        std::unique_ptr<TMqttSink> mqtt;
        if (config.mqtt && !(mqtt = TMqttSink::Create(*config.mqtt, reason)))
            return false;
        mqtt_ = std::move(mqtt);
        mqttConfig_ = config.mqtt;
    }
    if (config.logPath != logPath_ || !logOpen_) {
        if (logOpen_)
            CloseReadingLog();
        logPath_ = config.logPath;
        logOpen_ = !logPath_.empty();
        if (logOpen_)
            OpenReadingLog(logPath_);
    }
    if (mqtt_) {
        std::vector<std::string> names;
        for (const TMeterConfig& meter : config.meters)
            names.push_back(meter.name);
        mqtt_->UseMeters(names);
    }
    return true;
}

void TSinks::Close() {
    const std::unique_lock change(mutex_);
    mqtt_.reset();
    mqttConfig_.reset();
    if (logOpen_)
        CloseReadingLog();
    logOpen_ = false;
    logPath_.clear();
}

void TSinks::Reading(const std::string& meter, int reading) {
    // One time stamp, so that the log line and the message name the same moment.
    const std::string time = LocalTimeISO8601();
    const std::shared_lock handOn(mutex_);
    if (logOpen_)
        LogReading(time, reading, meter);
    if (mqtt_)
        mqtt_->Reading(meter, time, reading);
}

void TSinks::Live(const std::string& meter, bool live) {
    const std::shared_lock handOn(mutex_);
    if (mqtt_)
        mqtt_->Live(meter, live);
}
