// The one place an accepted reading leaves the poll cycle for its sinks.
#include "app/ReadingHandOff.h"

#include <memory>
#include <vector>

#include "platform/vcl/SysUtils.h"
#include "platform/win32/ComputerName.h"
#include "platform/win32/LineFile.h"
#include "platform/win32/WinTime.h"
#include "publish/MqttPayload.h"
#include "publish/ReadingLog.h"
#include "publish/ReadingPublisher.h"

namespace {

std::unique_ptr<TReadingPublisher> Publisher;

// The longest port name, for the check of the topics' length.
const char LongestPortName[] = "COM16";

bool NodeOf(const TCommandLine& line, TMqttTarget& target, AnsiString& reason) {
    target.node = line.mqttNode;
    if (target.node.empty()) {
        if (!GetComputerName(target.node, reason)) {
            reason = "no host name for the topics (" + reason + "); give --mqtt-node";
            return false;
        }
        target.node += MachineSuffix("/etc/machine-id");
    }
    if (std::string why; !ValidTopicLevels(target.node, false, why)) {
        // Not echoed: it may be anything, control characters and all.
        reason = (line.mqttNode.empty() ? "the host name, the node in the topics, " : "--mqtt-node: the name ") + why;
        return false;
    }
    return true;
}

// The password from its file or, once, from the environment, which then
// loses it: a child or a look at /proc/PID/environ cannot find it there.
bool PasswordOf(const TCommandLine& line, TMqttTarget& target, AnsiString& reason) {
    if (!line.mqttPasswordFile.empty()) {
        std::string warning;
        if (!ReadPasswordFile(line.mqttPasswordFile, target.password, reason, warning)) {
            reason = "--mqtt-password-file " + line.mqttPasswordFile + ": " + reason;
            return false;
        }
        if (!warning.empty())
            WriteStandardError("krx45d: --mqtt-password-file " + line.mqttPasswordFile + ": " + warning + "\n");
        return true;
    }
    std::string why;
    if (!TakePasswordFromEnvironment(target.password, why)) {
        reason = why;
        return false;
    }
    return true;
}

// Every topic the meter's messages use, checked as a whole against the
// length a topic may have.
bool TopicsFit(const TMqttTarget& target, AnsiString& reason) {
    std::vector<std::string> topics{ReadingTopic(target, LongestPortName)};
    if (!target.discoveryPrefix.empty())
        topics.push_back(DiscoveryTopic(target, LongestPortName));
    for (const std::string& topic : topics) {
        if (std::string why; !ValidTopicLevels(topic, true, why)) {
            reason = "the topic " + topic.substr(0, 80) + (topic.size() > 80 ? "..." : "") + " " + why;
            return false;
        }
    }
    return true;
}

bool MqttTargetOf(const TCommandLine& line, const AnsiString& version, TMqttTarget& target, AnsiString& reason) {
    if (!ParseMqttUrl(line.mqttUrl, target, reason)) {
        reason = "--mqtt " + UrlForMessages(line.mqttUrl) + ": " + reason;
        return false;
    }
    if (!line.mqttCaFile.empty() && !FileReadable(line.mqttCaFile, reason)) {
        reason = "--mqtt-cafile " + line.mqttCaFile + ": " + reason;
        return false;
    }
    target.caFile = line.mqttCaFile;
    if (line.mqttDiscovery) {
        target.discoveryPrefix = line.mqttDiscoveryPrefix;
        if (std::string why; !ValidTopicLevels(target.discoveryPrefix, true, why)) {
            reason = "--mqtt-discovery: the prefix " + why;
            return false;
        }
    }
    target.softwareVersion = version;
    target.intervalSeconds = line.mqttEvery;
    return NodeOf(line, target, reason) && TopicsFit(target, reason) && PasswordOf(line, target, reason);
}

}  // namespace

bool OpenReadingPublisher(const TCommandLine& line, const AnsiString& version, AnsiString& reason) {
    TMqttTarget target;
    if (!MqttTargetOf(line, version, target, reason))
        return false;
    Publisher = std::make_unique<TReadingPublisher>(std::move(target));
    return true;
}

void StartReadingPublisher(TComPortNumber port, unsigned staleMilliseconds) {
    if (Publisher)
        Publisher->Start(PortName(port), staleMilliseconds);
}

void CloseReadingPublisher() { Publisher.reset(); }

void HandOnReading(int reading, bool inRange, TComPortNumber port) {
    // A plain readout keeps no record: the clock and its formatting would be
    // most of what a poll costs besides the line.
    if (!ReadingLogOpen() && !Publisher)
        return;
    // One time stamp, so that the log line and the message name the same moment.
    const AnsiString time = LocalTimeISO8601();
    LogReading(time, reading, PortName(port));
    if (Publisher)
        Publisher->Publish(time, reading, PortName(port), inRange);
}

void HandOnPortInUse(TComPortNumber port) {
    if (Publisher)
        Publisher->UsePort(PortName(port));
}

void HandOnMeterAnswering(bool answering) {
    if (Publisher)
        Publisher->SetLive(answering);
}
