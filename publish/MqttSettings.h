// The publishing settings as a user gives them, on the readout's command
// line or in the monitor's file, and the one way they become a target: the
// same checks and defaults for both programs.
#pragma once

#include <string>

#include "publish/MqttTarget.h"

struct TMqttSettings {
    std::string url;
    // Empty: the host name with the machine's suffix.
    std::string node;
    // Empty: KRX45D_MQTT_PASSWORD when it is set.
    std::string passwordFile;
    std::string caFile;
    bool discovery = false;
    // The topic prefix Home Assistant reads, with discovery.
    std::string discoveryPrefix;
    std::string softwareVersion;
    long intervalSeconds = 0;
    // Where the default node's suffix comes from.
    std::string machineIdFile = "/etc/machine-id";
};

// How the program names each setting in its messages ("--mqtt-node",
// "[mqtt] node").
struct TMqttSettingNames {
    std::string url;
    std::string node;
    std::string passwordFile;
    std::string caFile;
    std::string discovery;
};

// The target, or false with one line that names the setting at fault and
// never holds a password. warning is set to what the user should hear while
// the program goes on (a password file others may read). longestPort is the
// longest port or meter name the topics will carry, for their length.
// KRX45D_MQTT_PASSWORD leaves the environment in any case, also when the
// password comes from the file or the settings are refused.
bool MqttTargetFrom(const TMqttSettings& settings, const TMqttSettingNames& names, const std::string& longestPort,
                    TMqttTarget& target, std::string& reason, std::string& warning);
