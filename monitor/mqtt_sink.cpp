// A TReadingPublisher for each meter, behind the few calls the monitor makes.
#include "monitor/MqttSink.h"

#include "platform/win32/ComputerName.h"
#include "platform/win32/LineFile.h"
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
    if (target->target.node.empty()) {
        if (!GetComputerName(target->target.node, reason)) {
            reason = "no host name for the topics (" + reason + "); give node in [mqtt]";
            return nullptr;
        }
        target->target.node += MachineSuffix("/etc/machine-id");
    }
    if (std::string why; !ValidTopicLevels(target->target.node, false, why)) {
        reason = "[mqtt] node: the name " + why;
        return nullptr;
    }
    if (!config.caFile.empty() && !FileReadable(config.caFile, reason)) {
        reason = "[mqtt] ca_file " + config.caFile + ": " + reason;
        return nullptr;
    }
    if (!config.passwordFile.empty()) {
        std::string warning;
        if (!ReadPasswordFile(config.passwordFile, target->target.password, reason, warning)) {
            reason = "[mqtt] password_file " + config.passwordFile + ": " + reason;
            return nullptr;
        }
        if (!warning.empty())
            WriteStandardError("krx45d-monitor: [mqtt] password_file " + config.passwordFile + ": " + warning + "\n");
    } else if (!TakePasswordFromEnvironment(target->target.password, reason))
        return nullptr;
    target->target.caFile = config.caFile;
    if (config.discovery)
        target->target.discoveryPrefix = "homeassistant";
    return std::unique_ptr<TMqttSink>(new TMqttSink(std::move(target)));
}

TMqttSink::TMqttSink(std::unique_ptr<TTarget> target) : target_(std::move(target)) {}

TMqttSink::~TMqttSink() = default;

void TMqttSink::UseMeters(const std::vector<std::pair<std::string, unsigned>>& meters) {
    std::map<std::string, std::unique_ptr<TReadingPublisher>> kept;
    for (const auto& [meter, staleMilliseconds] : meters) {
        auto found = publishers_.find(meter);
        if (found != publishers_.end()) {
            kept[meter] = std::move(found->second);
            continue;
        }
        auto publisher = std::make_unique<TReadingPublisher>(target_->target);
        publisher->Start(meter, staleMilliseconds);
        kept[meter] = std::move(publisher);
    }
    publishers_ = std::move(kept);
}

void TMqttSink::Reading(const std::string& meter, const std::string& time, int reading, bool inRange) {
    if (const auto found = publishers_.find(meter); found != publishers_.end())
        found->second->Publish(time, reading, meter, inRange);
}

void TMqttSink::Live(const std::string& meter, bool live) {
    if (const auto found = publishers_.find(meter); found != publishers_.end())
        found->second->SetLive(live);
}
