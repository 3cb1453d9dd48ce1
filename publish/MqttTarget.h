// Where readings are published: the broker of an mqtt:// or mqtts:// URL and
// what goes with it.
#pragma once

#include <string>

struct TMqttTarget {
    bool tls = false;
    std::string host;
    int port = 0;
    std::string user;
    std::string password;
    // The first levels of every topic: one level or several, "site/hall".
    std::string prefix = "krx45d";
    // The next level: the computer the meter hangs on.
    std::string node;
    // Verifies the broker against this file's CAs instead of the system's.
    std::string caFile;
    // Empty: no Home Assistant discovery; else the topic prefix it reads.
    std::string discoveryPrefix;
    // The version the discovery names as the device's software.
    std::string softwareVersion;
    // Seconds per interval when the levels are sent per interval of the
    // clock instead of each reading; 0: each reading.
    long intervalSeconds = 0;
};

// The topic prefix Home Assistant reads unless told otherwise.
inline constexpr char DefaultDiscoveryPrefix[] = "homeassistant";

// Whether the program can publish per interval of this many seconds: the
// intervals are aligned to the local clock, so they divide a day.
constexpr bool ValidIntervalSeconds(long seconds) {
    constexpr long SecondsPerDay = 86400;
    return seconds >= 1 && seconds <= SecondsPerDay && SecondsPerDay % seconds == 0;
}

// mqtt://[user@]host[:port][/prefix] or mqtts://...; the host may be an IPv6
// literal in brackets, the prefix several levels (without @: the user part
// ends at the last @); the port defaults to 1883, 8883 with TLS. False, with
// the reason, for anything else; the reason never holds a password.
bool ParseMqttUrl(const std::string& url, TMqttTarget& target, std::string& reason);
// The URL of the target as ParseMqttUrl reads it back, the port always
// written out.
std::string MqttUrl(const TMqttTarget& target);
// The URL with any password in it, from the first : after the scheme to the
// last @, replaced by "***", for messages.
std::string UrlForMessages(const std::string& url);

// Whether a topic level (or a prefix of levels, when levels is true) is one
// the broker and libmosquitto take: valid UTF-8 without control characters,
// none of the characters MQTT gives a meaning, nor quotes or backslashes,
// no empty level, not starting with $ (the broker's own topics). False, with
// the reason.
bool ValidTopicLevels(const std::string& text, bool levels, std::string& reason);

// Readable at all and a plain file; false, with the reason.
bool FileReadable(const std::string& path, std::string& reason);

// The password: the first line of the file, which may be at most
// MaxPasswordBytes long. False, with the reason, when it cannot be read.
// warning is set when others than the owner may read the file.
constexpr std::size_t MaxPasswordBytes = 4096;
bool ReadPasswordFile(const std::string& path, std::string& password, std::string& reason, std::string& warning);

// The password from KRX45D_MQTT_PASSWORD, which is removed from the
// environment then, so that neither a child nor a look at the process finds
// it there; empty when unset. False, with the reason, when it stays.
bool TakePasswordFromEnvironment(std::string& password, std::string& reason);

// "-" and the start of the machine id in the file (/etc/machine-id), which
// stays with an installation and tells apart computers of one name; empty
// when there is none.
std::string MachineSuffix(const std::string& machineIdFile);

// "host:port", as the messages name the broker.
std::string BrokerName(const TMqttTarget& target);
