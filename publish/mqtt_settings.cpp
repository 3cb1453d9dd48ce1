// From the settings a user gave to a target that can be used, or one line
// saying why not.
#include "publish/MqttSettings.h"

#include <utility>
#include <vector>

#include "platform/win32/ComputerName.h"
#include "publish/MqttPayload.h"

namespace {

bool NodeOf(const TMqttSettings& settings, const TMqttSettingNames& names, TMqttTarget& target, std::string& reason) {
    target.node = settings.node;
    if (target.node.empty()) {
        if (!GetComputerName(target.node, reason)) {
            reason = "no host name for the topics (" + reason + "); give " + names.node;
            return false;
        }
        target.node += MachineSuffix(settings.machineIdFile);
    }
    if (std::string why; !ValidTopicLevels(target.node, false, why)) {
        // Not echoed: it may be anything, control characters and all.
        reason = (settings.node.empty() ? "the host name, the node in the topics, " : names.node + ": the name ") + why;
        return false;
    }
    return true;
}

// The password from its file or else from the environment, which lost it
// at the start whichever is used.
bool PasswordOf(const TMqttSettings& settings, const TMqttSettingNames& names, std::string fromEnvironment,
                TMqttTarget& target, std::string& reason, std::string& warning) {
    if (settings.passwordFile.empty()) {
        target.password = std::move(fromEnvironment);
        return true;
    }
    if (!ReadPasswordFile(settings.passwordFile, target.password, reason, warning)) {
        reason = names.passwordFile + " " + settings.passwordFile + ": " + reason;
        return false;
    }
    if (!warning.empty())
        warning = names.passwordFile + " " + settings.passwordFile + ": " + warning;
    return true;
}

// Every topic the meter's messages use, checked as a whole against the
// length a topic may have.
bool TopicsFit(const TMqttTarget& target, const std::string& longestPort, std::string& reason) {
    std::vector<std::string> topics{ReadingTopic(target, longestPort)};
    if (!target.discoveryPrefix.empty())
        topics.push_back(DiscoveryTopic(target, longestPort));
    for (const std::string& topic : topics) {
        if (std::string why; !ValidTopicLevels(topic, true, why)) {
            reason = "the topic " + topic.substr(0, 80) + (topic.size() > 80 ? "..." : "") + " " + why;
            return false;
        }
    }
    return true;
}

}  // namespace

bool MqttTargetFrom(const TMqttSettings& settings, const TMqttSettingNames& names, const std::string& longestPort,
                    TMqttTarget& target, std::string& reason, std::string& warning) {
    // First of all, so that neither a child nor a look at /proc/PID/environ
    // finds it, whatever comes of the rest.
    std::string fromEnvironment;
    if (!TakePasswordFromEnvironment(fromEnvironment, reason))
        return false;
    if (!ParseMqttUrl(settings.url, target, reason)) {
        reason = names.url + " " + UrlForMessages(settings.url) + ": " + reason;
        return false;
    }
    if (!settings.caFile.empty() && !target.tls) {
        reason = names.caFile + " is for TLS only, and " + names.url + " " + UrlForMessages(settings.url) +
                 " is no mqtts:// URL";
        return false;
    }
    if (!settings.caFile.empty() && !FileReadable(settings.caFile, reason)) {
        reason = names.caFile + " " + settings.caFile + ": " + reason;
        return false;
    }
    target.caFile = settings.caFile;
    if (settings.discovery) {
        target.discoveryPrefix = settings.discoveryPrefix;
        if (std::string why; !ValidTopicLevels(target.discoveryPrefix, true, why)) {
            reason = names.discovery + ": the prefix " + why;
            return false;
        }
    }
    target.softwareVersion = settings.softwareVersion;
    target.intervalSeconds = settings.intervalSeconds;
    return NodeOf(settings, names, target, reason) && TopicsFit(target, longestPort, reason) &&
           PasswordOf(settings, names, std::move(fromEnvironment), target, reason, warning);
}
