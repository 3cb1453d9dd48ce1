// The topics and messages of one meter on the broker.
#include "publish/MqttPayload.h"

#include "records/ReadingRecord.h"

namespace {

std::string MeterTopic(const TMqttTarget& target, const std::string& port) {
    return target.prefix + "/" + target.node + "/" + port;
}

// Home Assistant takes letters, digits, _ and - in an object id.
std::string ObjectId(const TMqttTarget& target, const std::string& port) {
    std::string id = target.node + "_" + port;
    for (char& c : id)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'))
            c = '_';
    return id;
}

// The topic levels hold neither quotes nor backslashes (ValidTopicLevel), so
// a text made of them needs no escapes inside a JSON string; control
// characters are the one thing left to keep out.
std::string JsonText(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text)
        quoted += static_cast<unsigned char>(c) < 0x20 ? '_' : c;
    return quoted + "\"";
}

}  // namespace

std::string ReadingTopic(const TMqttTarget& target, const std::string& port) {
    return MeterTopic(target, port) + (target.intervalSeconds > 0 ? "/interval" : "/reading");
}

std::string StatusTopic(const TMqttTarget& target, const std::string& port) {
    return MeterTopic(target, port) + "/status";
}

std::string ReadingPayload(const std::string& time, int reading, const std::string& port) {
    return "{\"time\":" + JsonText(time) + ",\"level_dB\":" + records::LevelText(reading) +
           ",\"register\":" + std::to_string(reading) + ",\"port\":" + JsonText(port) + "}";
}

std::string DiscoveryTopic(const TMqttTarget& target, const std::string& port) {
    return "homeassistant/sensor/" + ObjectId(target, port) + "/config";
}

std::string DiscoveryPayload(const TMqttTarget& target, const std::string& port) {
    const std::string id = "krx45d_" + ObjectId(target, port);
    return "{\"name\":" + JsonText("Sound level " + port) + ",\"unique_id\":" + JsonText(id) +
           ",\"object_id\":" + JsonText(id) +
           ",\"device_class\":\"sound_pressure\",\"unit_of_measurement\":\"dB\",\"state_class\":\"measurement\","
           "\"state_topic\":" +
           JsonText(ReadingTopic(target, port)) + ",\"value_template\":\"{{ value_json." +
           (target.intervalSeconds > 0 ? "leq_dB" : "level_dB") + " }}\"" +
           ",\"availability_topic\":" + JsonText(StatusTopic(target, port)) +
           ",\"payload_available\":\"online\",\"payload_not_available\":\"offline\"" +
           ",\"device\":{\"identifiers\":[" + JsonText(id) +
           "],\"name\":" + JsonText("KRX45D " + target.node + " " + port) + ",\"model\":\"KRX45D\"}}";
}
