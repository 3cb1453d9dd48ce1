// The broker's URL as --mqtt gives it, and the messages a reading becomes.
#include <gtest/gtest.h>

#include "publish/MqttPayload.h"
#include "publish/MqttTarget.h"

namespace {

struct UrlCase {
    const char* url;
    bool tls;
    const char* host;
    int port;
    const char* user;
    const char* prefix;
};

TEST(MqttUrl, NamesTheBroker) {
    const UrlCase cases[] = {
        {"mqtt://broker", false, "broker", 1883, "", "krx45d"},
        {"mqtts://broker", true, "broker", 8883, "", "krx45d"},
        {"mqtt://meter@127.0.0.5:1884/factory", false, "127.0.0.5", 1884, "meter", "factory"},
        {"mqtts://a.b@broker.example.net/site/", true, "broker.example.net", 8883, "a.b", "site"},
    };
    for (const UrlCase& c : cases) {
        SCOPED_TRACE(c.url);
        TMqttTarget target;
        std::string reason;
        ASSERT_TRUE(ParseMqttUrl(c.url, target, reason)) << reason;
        EXPECT_EQ(target.tls, c.tls);
        EXPECT_EQ(target.host, c.host);
        EXPECT_EQ(target.port, c.port);
        EXPECT_EQ(target.user, c.user);
        EXPECT_EQ(target.prefix, c.prefix);
    }
}

TEST(MqttUrl, SaysWhatIsWrong) {
    for (const char* url : {"mqtt://broker:0", "mqtt://broker:65536", "mqtt://broker:12x", "mqtt://broker/a/b",
                            "mqtt://broker/#", "mqtt://:1883", "http://broker", "broker:1883"}) {
        SCOPED_TRACE(url);
        TMqttTarget target;
        std::string reason;
        EXPECT_FALSE(ParseMqttUrl(url, target, reason));
        EXPECT_FALSE(reason.empty());
    }
}

// A password in the URL would show in ps: the reason says where it goes.
TEST(MqttUrl, APasswordInTheUrlIsRefusedWithWhereItBelongs) {
    TMqttTarget target;
    std::string reason;
    ASSERT_FALSE(ParseMqttUrl("mqtt://meter:secret@broker", target, reason));
    EXPECT_NE(reason.find("KRX45D_MQTT_PASSWORD"), std::string::npos) << reason;
    EXPECT_EQ(target.password, "");
}

TEST(MqttPayload, AReadingIsOneJsonObjectWithOneDecimal) {
    const std::string time = "2026-12-17T09:41:07.112+01:00";
    EXPECT_EQ(ReadingPayload(time, 654, "COM9"),
              R"({"time":"2026-12-17T09:41:07.112+01:00","level_dB":65.4,"register":654,"port":"COM9"})");
    EXPECT_EQ(ReadingPayload(time, 5, "COM1"),
              R"({"time":"2026-12-17T09:41:07.112+01:00","level_dB":0.5,"register":5,"port":"COM1"})");
    EXPECT_EQ(ReadingPayload(time, 65535, "COM16"),
              R"({"time":"2026-12-17T09:41:07.112+01:00","level_dB":6553.5,"register":65535,"port":"COM16"})");
}

TEST(MqttPayload, TopicsAreUnderPrefixNodeAndPort) {
    TMqttTarget target;
    target.prefix = "factory";
    target.node = "hall.a";
    EXPECT_EQ(ReadingTopic(target, "COM9"), "factory/hall.a/COM9/reading");
    EXPECT_EQ(StatusTopic(target, "COM9"), "factory/hall.a/COM9/status");
    // Home Assistant takes letters, digits, _ and - in the object id.
    EXPECT_EQ(DiscoveryTopic(target, "COM9"), "homeassistant/sensor/hall_a_COM9/config");
}

}  // namespace
