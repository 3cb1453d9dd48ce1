// A TReadingPublisher for each meter, behind the few calls the monitor makes.
#include "monitor/MqttSink.h"

#include <cstdlib>

#include "platform/win32/ComputerName.h"
#include "publish/MqttTarget.h"
#include "publish/ReadingPublisher.h"

struct TMqttSink::TTarget {
    TMqttTarget target;
};

std::unique_ptr<TMqttSink> TMqttSink::Create(const TMqttConfig& config, std::string& reason) {
    auto target = std::make_unique<TTarget>();
    if (!ParseMqttUrl(config.url, target->target, reason)) {
        reason = "[mqtt] url " + config.url + ": " + reason;
        return nullptr;
    }
    target->target.node = config.node;
    if (target->target.node.empty() && !GetComputerName(target->target.node, reason)) {
        reason = "no host name for the topics (" + reason + "); give node in [mqtt]";
        return nullptr;
    }
    if (!ValidTopicLevel(target->target.node)) {
        reason = "[mqtt] node " + target->target.node + ": a name without / + # \" \\";
        return nullptr;
    }
    if (!config.passwordFile.empty()) {
        if (!ReadPasswordFile(config.passwordFile, target->target.password, reason)) {
            reason = "[mqtt] password_file " + config.passwordFile + ": " + reason;
            return nullptr;
        }
    } else if (const char* password = std::getenv("KRX45D_MQTT_PASSWORD"))
        target->target.password = password;
    target->target.caFile = config.caFile;
    target->target.discovery = config.discovery;
    return std::unique_ptr<TMqttSink>(new TMqttSink(std::move(target)));
}

TMqttSink::TMqttSink(std::unique_ptr<TTarget> target) : target_(std::move(target)) {}

TMqttSink::~TMqttSink() = default;

void TMqttSink::UseMeters(const std::vector<std::string>& meters) {
    std::map<std::string, std::unique_ptr<TReadingPublisher>> kept;
    for (const std::string& meter : meters) {
        auto found = publishers_.find(meter);
        if (found != publishers_.end()) {
            kept[meter] = std::move(found->second);
            continue;
        }
        auto publisher = std::make_unique<TReadingPublisher>(target_->target);
        publisher->Start(meter);
        kept[meter] = std::move(publisher);
    }
    publishers_ = std::move(kept);
}

void TMqttSink::Reading(const std::string& meter, const std::string& time, int reading) {
    if (const auto found = publishers_.find(meter); found != publishers_.end())
        found->second->Publish(time, reading, meter);
}

void TMqttSink::Live(const std::string& meter, bool live) {
    if (const auto found = publishers_.find(meter); found != publishers_.end())
        found->second->SetLive(live);
}
