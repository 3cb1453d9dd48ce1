// The reading log and the MQTT publishers, fed by the lines' threads.
#include "monitor/Sinks.h"

#include <filesystem>
#include <mutex>
#include <system_error>

#include "monitor/LineLink.h"
#include "monitor/MqttSink.h"
#include "platform/win32/WinTime.h"
#include "publish/ReadingLog.h"

namespace {

// Two spellings of one file share its writer, so that its header is written
// once and its lines never cross.
std::string LogFileKey(const std::string& path) {
    if (path == "-")
        return path;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return (error ? std::filesystem::path(path) : absolute).lexically_normal().string();
}

}  // namespace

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
    std::map<std::string, std::unique_ptr<TReadingLog>> logs;
    logOfMeter_.clear();
    for (const TMeterConfig& meter : config.meters) {
        const std::string path = LogPathOf(config, meter.name);
        if (path.empty())
            continue;
        const std::string key = LogFileKey(path);
        std::unique_ptr<TReadingLog>& log = logs[key];
        if (!log) {
            const auto open = logs_.find(key);
            log = open != logs_.end() ? std::move(open->second) : std::make_unique<TReadingLog>(path, "krx45d-monitor");
        }
        logOfMeter_[meter.name] = log.get();
    }
    // The logs no longer named write out what waits and close here.
    logs_ = std::move(logs);
    if (mqtt_) {
        std::vector<std::pair<std::string, unsigned>> meters;
        for (const TLineConfig& line : config.lines) {
            const std::vector<TMeterConfig> ofLine = MetersOf(config, line.name);
            for (const TMeterConfig& meter : ofLine)
                meters.emplace_back(meter.name, static_cast<unsigned>(StaleAfterMs(line, ofLine)));
        }
        mqtt_->UseMeters(meters);
    }
    return true;
}

void TSinks::Close() {
    const std::unique_lock change(mutex_);
    mqtt_.reset();
    mqttConfig_.reset();
    logOfMeter_.clear();
    logs_.clear();
}

void TSinks::Reading(const std::string& meter, int reading, bool inRange) {
    // One time stamp, so that the log line and the message name the same moment.
    const std::string time = LocalTimeISO8601();
    const std::shared_lock handOn(mutex_);
    if (const auto log = logOfMeter_.find(meter); log != logOfMeter_.end())
        log->second->Log(time, reading, meter);
    if (mqtt_)
        mqtt_->Reading(meter, time, reading, inRange);
}

void TSinks::Live(const std::string& meter, bool live) {
    const std::shared_lock handOn(mutex_);
    if (mqtt_)
        mqtt_->Live(meter, live);
}
