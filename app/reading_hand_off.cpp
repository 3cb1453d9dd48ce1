// The one place an accepted reading leaves the poll cycle for its sinks.
#include "app/ReadingHandOff.h"

#include <memory>

#include "platform/vcl/SysUtils.h"
#include "platform/win32/LineFile.h"
#include "platform/win32/WinTime.h"
#include "publish/MqttSettings.h"
#include "publish/Publisher.h"
#include "publish/ReadingLog.h"

namespace {

std::unique_ptr<TPublisher> Publisher;

// The longest port name, for the check of the topics' length.
const char LongestPortName[] = "COM16";

bool MqttTargetOf(const TCommandLine& line, const AnsiString& version, TMqttTarget& target, AnsiString& reason) {
    const TMqttSettings settings{.url = line.mqttUrl,
                                 .node = line.mqttNode,
                                 .passwordFile = line.mqttPasswordFile,
                                 .caFile = line.mqttCaFile,
                                 .discovery = line.mqttDiscovery,
                                 .discoveryPrefix = line.mqttDiscoveryPrefix,
                                 .softwareVersion = version,
                                 .intervalSeconds = line.mqttEvery};
    const TMqttSettingNames names{.url = "--mqtt",
                                  .node = "--mqtt-node",
                                  .passwordFile = "--mqtt-password-file",
                                  .caFile = "--mqtt-cafile",
                                  .discovery = "--mqtt-discovery"};
    std::string warning;
    if (!MqttTargetFrom(settings, names, LongestPortName, target, reason, warning))
        return false;
    if (!warning.empty())
        WriteStandardError("krx45d: " + warning + "\n");
    return true;
}

}  // namespace

bool OpenReadingPublisher(const TCommandLine& line, const AnsiString& version, AnsiString& reason) {
    TMqttTarget target;
    if (!MqttTargetOf(line, version, target, reason))
        return false;
    Publisher = LoadPublisher(std::move(target), reason);
    return Publisher != nullptr;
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
