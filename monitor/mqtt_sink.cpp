// A TReadingPublisher for each meter, behind the few calls the monitor makes.
#include "monitor/MqttSink.h"

#include "platform/win32/LineFile.h"
#include "publish/MqttSettings.h"
#include "publish/ReadingPublisher.h"
#include "records/ReadingRecord.h"

struct TMqttSink::TTarget {
    TMqttTarget target;
};

// Returns null when the settings do not make a usable target. A warning goes to standard error and
// does not prevent the sink.
std::unique_ptr<TMqttSink> TMqttSink::Create(const TMqttConfig& config, std::string& reason) {
    // The longest name a meter may have, for the check of the topics' length.
    const std::string longestMeterName(records::MeterNameLength, 'm');
    const TMqttSettings settings{.url = config.url,
                                 .node = config.node,
                                 .passwordFile = config.passwordFile,
                                 .caFile = config.caFile,
                                 .discovery = !config.discoveryPrefix.empty(),
                                 .discoveryPrefix = config.discoveryPrefix,
                                 .softwareVersion = KRX45D_VERSION,
                                 .intervalSeconds = config.everySeconds};
    // The names are those of the configuration file's own fields, for use in what is said about
    // the settings.
    const TMqttSettingNames names{.url = "[mqtt] url",
                                  .node = "[mqtt] node",
                                  .passwordFile = "[mqtt] password_file",
                                  .caFile = "[mqtt] ca_file",
                                  .discovery = "[mqtt] discovery"};
    auto target = std::make_unique<TTarget>();
    std::string warning;
    if (!MqttTargetFrom(settings, names, longestMeterName, target->target, reason, warning))
        return nullptr;
    if (!warning.empty())
        WriteStandardError("krx45d-monitor: " + warning + "\n");
    return std::unique_ptr<TMqttSink>(new TMqttSink(std::move(target)));
}

TMqttSink::TMqttSink(std::unique_ptr<TTarget> target) : target_(std::move(target)) {}

// Defined here, where TTarget is complete: a unique_ptr cannot delete a type that is only
// declared.
TMqttSink::~TMqttSink() = default;

// Makes the set of publishers match the list. With a and b running and a list of b and c, b is
// moved over and keeps running, c is made and started, and a ends. Each name must come once, as a
// second one would find its publisher already moved away.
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
    // Destroys the publishers whose meters are no longer listed; those carried over have left only
    // null pointers in the old map.
    publishers_ = std::move(kept);
}

// A meter without a publisher is passed over silently. A reading out of range is published too,
// with its mark.
void TMqttSink::Reading(const std::string& meter, const std::string& time, int reading, bool inRange) {
    if (const auto found = publishers_.find(meter); found != publishers_.end())
        found->second->Publish(time, reading, meter, inRange);
}

// As with readings, nothing happens for a meter that UseMeters has not been given.
void TMqttSink::Live(const std::string& meter, bool live) {
    if (const auto found = publishers_.find(meter); found != publishers_.end())
        found->second->SetLive(live);
}
