// The one place an accepted reading leaves the poll cycle for its sinks.
#include "app/ReadingHandOff.h"

#include <cstdlib>
#include <memory>

#include "app/ReadingLog.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win32/ComputerName.h"
#include "platform/win32/WinTime.h"
#include "publish/MqttTarget.h"
#include "publish/Publisher.h"

namespace {

std::unique_ptr<TPublisher> Publisher;

AnsiString PortName(TComPortNumber port) { return "COM" + IntToStr(static_cast<int>(port) + 1); }

bool MqttTargetOf(const TCommandLine& line, TMqttTarget& target, AnsiString& reason) {
    if (!ParseMqttUrl(line.mqttUrl, target, reason)) {
        reason = "--mqtt " + line.mqttUrl + ": " + reason;
        return false;
    }
    target.node = line.mqttNode;
    if (target.node.empty() && !GetComputerName(target.node, reason)) {
        reason = "no host name for the topics (" + reason + "); give --mqtt-node";
        return false;
    }
    if (!ValidTopicLevel(target.node)) {
        reason = "--mqtt-node " + target.node + ": a name without / + # \" \\";
        return false;
    }
    if (!line.mqttPasswordFile.empty()) {
        if (!ReadPasswordFile(line.mqttPasswordFile, target.password, reason)) {
            reason = "--mqtt-password-file " + line.mqttPasswordFile + ": " + reason;
            return false;
        }
    } else if (const char* password = std::getenv("KRX45D_MQTT_PASSWORD"))
        target.password = password;
    target.caFile = line.mqttCaFile;
    target.discovery = line.mqttDiscovery;
    return true;
}

}  // namespace

bool OpenReadingPublisher(const TCommandLine& line, AnsiString& reason) {
    TMqttTarget target;
    if (!MqttTargetOf(line, target, reason))
        return false;
    Publisher = LoadPublisher(std::move(target), reason);
    return Publisher != nullptr;
}

void StartReadingPublisher(TComPortNumber port) {
    if (Publisher)
        Publisher->Start(PortName(port));
}

void CloseReadingPublisher() { Publisher.reset(); }

void HandOnReading(int reading, TComPortNumber port) {
    // A plain readout keeps no record: the clock and its formatting would be
    // most of what a poll costs besides the line.
    if (!ReadingLogOpen() && !Publisher)
        return;
    // One time stamp, so that the log line and the message name the same moment.
    const AnsiString time = LocalTimeISO8601();
    LogReading(time, reading, PortName(port));
    if (Publisher)
        Publisher->Publish(time, reading, PortName(port));
}

void HandOnPortInUse(TComPortNumber port) {
    if (Publisher)
        Publisher->UsePort(PortName(port));
}

void HandOnReadoutLive(bool live) {
    if (Publisher)
        Publisher->SetLive(live);
}
