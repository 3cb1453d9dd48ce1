// The topics and messages of one meter on the broker.
#include "publish/MqttPayload.h"

#include "records/ReadingRecord.h"

namespace {

// Every topic of a meter is built on this base: prefix "site", node "pi" and port "ttyUSB0" give
// "site/pi/ttyUSB0".
std::string MeterTopic(const TMqttTarget& target, const std::string& port) {
    return target.prefix + "/" + target.node + "/" + port;
}

// Home Assistant takes letters, digits and _ in an object id.
std::string ObjectId(const TMqttTarget& target, const std::string& port) {
    std::string id = target.node + "_" + port;
    // The id is changed byte by byte, so node "pi-1" with port "ttyUSB0" gives "pi_1_ttyUSB0", and
    // a letter of two UTF-8 bytes becomes two underscores.
    for (char& c : id)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            c = '_';
    return id;
}

// The topic levels hold neither quotes nor backslashes nor control
// characters (ValidTopicLevels), so a text made of them needs no escapes
// inside a JSON string; control characters are kept out of the rest.
std::string JsonText(const std::string& text) {
    std::string quoted = "\"";
    // Without the cast, a signed char would make the bytes of UTF-8 letters negative, hence below
    // 0x20, and each would turn into _.
    for (char c : text)
        quoted += static_cast<unsigned char>(c) < 0x20 ? '_' : c;
    return quoted + "\"";
}

std::string JsonField(const std::string& name, const std::string& text) {
    return JsonText(name) + ":" + JsonText(text);
}

}  // namespace

// The same test on intervalSeconds picks the value field in DiscoveryPayload; the two must agree,
// or Home Assistant would look for a field the messages on this topic lack.
std::string ReadingTopic(const TMqttTarget& target, const std::string& port) {
    return MeterTopic(target, port) + (target.intervalSeconds > 0 ? "/interval" : "/reading");
}

std::string StatusTopic(const TMqttTarget& target, const std::string& port) {
    return MeterTopic(target, port) + "/status";
}

// A broker drops an older connection when another comes with the same client id, so the id is the
// whole base topic, which differs wherever prefix, node or port does.
std::string ClientId(const TMqttTarget& target, const std::string& port) { return MeterTopic(target, port); }

// The level goes in without quotes, so LevelText has to give a valid JSON number.
std::string ReadingPayload(const std::string& time, int reading, const std::string& port, bool inRange) {
    return "{\"time\":" + JsonText(time) + ",\"level_dB\":" + records::LevelText(reading) +
           ",\"register\":" + std::to_string(reading) + ",\"port\":" + JsonText(port) +
           ",\"in_range\":" + (inRange ? "true" : "false") + "}";
}

std::string DiscoveryTopic(const TMqttTarget& target, const std::string& port) {
    return target.discoveryPrefix + "/sensor/" + ObjectId(target, port) + "/config";
}

std::string DiscoveryPayload(const TMqttTarget& target, const std::string& port, unsigned expireAfterSeconds) {
    // One id serves as unique_id, entity id and device identifier; changing how it is formed makes
    // Home Assistant see a new device.
    const std::string id = "krx45d_" + ObjectId(target, port);
    // The braces and commas are placed by hand: JsonField adds neither, so a field put in or taken
    // out must bring or take its own comma.
    return "{" + JsonField("name", "Sound level " + port) + "," + JsonField("unique_id", id) + "," +
           JsonField("default_entity_id", "sensor." + id) +
           ",\"device_class\":\"sound_pressure\",\"unit_of_measurement\":\"dB\",\"state_class\":\"measurement\"," +
           JsonField("state_topic", ReadingTopic(target, port)) + ",\"value_template\":\"{{ value_json." +
           (target.intervalSeconds > 0 ? "leq_dB" : "level_dB") + " }}\"" +
           ",\"expire_after\":" + std::to_string(expireAfterSeconds) + "," +
           JsonField("availability_topic", StatusTopic(target, port)) +
           ",\"availability_template\":\"{{ 'online' if value == 'online' else 'offline' }}\""
           ",\"payload_available\":\"online\",\"payload_not_available\":\"offline\"" +
           ",\"device\":{\"identifiers\":[" + JsonText(id) + "]," +
           JsonField("name", "KRX45D " + target.node + " " + port) +
           ",\"manufacturer\":\"KRX45D\",\"model\":\"KRX45D sound level meter\"," +
           JsonField("sw_version", target.softwareVersion) + "}" + ",\"origin\":{\"name\":\"KRX45D Standalone\"," +
           JsonField("sw_version", target.softwareVersion) + "}}";
}
