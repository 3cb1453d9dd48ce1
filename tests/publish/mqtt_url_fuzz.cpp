// Any bytes as the --mqtt URL, and as a topic level: nothing may crash or
// read outside the bytes; a URL that parses prints back as one that parses
// to the same target and prints the same again; a prefix or node accepted
// makes topics the broker takes (valid UTF-8, no wildcard, no control
// character), and a message about a URL shows "***" for its password.
#include <mosquitto.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "publish/MqttPayload.h"
#include "publish/MqttTarget.h"

namespace {

void Check(bool holds) {
    if (!holds)
        std::abort();
}

bool SameTarget(const TMqttTarget& a, const TMqttTarget& b) {
    return a.tls == b.tls && a.host == b.host && a.port == b.port && a.user == b.user && a.prefix == b.prefix;
}

void CheckUrl(const std::string& url) {
    TMqttTarget target;
    std::string reason;
    if (!ParseMqttUrl(url, target, reason)) {
        Check(!reason.empty());
        return;
    }
    const std::string printed = MqttUrl(target);
    TMqttTarget again;
    Check(ParseMqttUrl(printed, again, reason));
    Check(SameTarget(target, again));
    Check(MqttUrl(again) == printed);
    Check(UrlForMessages(url) == url);
    target.node = "n";
    const std::string topic = ReadingTopic(target, "COM9");
    Check(mosquitto_pub_topic_check2(topic.data(), topic.size()) == MOSQ_ERR_SUCCESS);
    Check(mosquitto_validate_utf8(topic.data(), static_cast<int>(topic.size())) == MOSQ_ERR_SUCCESS);
}

void CheckLevel(const std::string& level) {
    std::string reason;
    if (!ValidTopicLevels(level, false, reason)) {
        Check(!reason.empty());
        return;
    }
    TMqttTarget target;
    target.node = level;
    const std::string topic = StatusTopic(target, "COM9");
    Check(mosquitto_pub_topic_check2(topic.data(), topic.size()) == MOSQ_ERR_SUCCESS);
    Check(mosquitto_validate_utf8(topic.data(), static_cast<int>(topic.size())) == MOSQ_ERR_SUCCESS);
    for (const char c : level)
        Check(static_cast<unsigned char>(c) >= 0x20 && c != '/' && c != '"' && c != '\\');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    CheckUrl(bytes);
    CheckLevel(bytes);
    // What stands between the first colon and the last @ of the URL is the
    // password, / and @ and all: a message shows "***" in its place.
    if (bytes.starts_with("mqtt://")) {
        const std::size_t at = bytes.rfind('@');
        const std::size_t colon = bytes.find(':', 7);
        if (at != std::string::npos && at >= 7 && colon < at)
            Check(UrlForMessages(bytes) == bytes.substr(0, colon + 1) + "***" + bytes.substr(at));
    }
    return 0;
}
