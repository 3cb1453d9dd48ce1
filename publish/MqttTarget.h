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
    // The first level of every topic.
    std::string prefix = "krx45d";
    // The second level: the computer the meter hangs on.
    std::string node;
    // Verifies the broker against this file's CAs instead of the system's.
    std::string caFile;
    bool discovery = false;
    // Seconds per interval when the levels are sent per interval of the
    // clock instead of each reading; 0: each reading.
    long intervalSeconds = 0;
};

// mqtt://[user@]host[:port][/prefix] or mqtts://...; the port defaults to
// 1883, 8883 with TLS. False, with the reason, for anything else.
bool ParseMqttUrl(const std::string& url, TMqttTarget& target, std::string& reason);

// A topic level: not empty, and none of the characters MQTT gives a meaning.
bool ValidTopicLevel(const std::string& level);

// The password: the first line of the file. False, with the reason, when it
// cannot be read.
bool ReadPasswordFile(const std::string& path, std::string& password, std::string& reason);

// "host:port", as the messages name the broker.
std::string BrokerName(const TMqttTarget& target);
