// The broker's URL as --mqtt gives it, and the messages a reading becomes.
#include <gtest/gtest.h>

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "publish/MqttPayload.h"
#include "publish/MqttSettings.h"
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
        {"mqtt://broker/site/hall/north", false, "broker", 1883, "", "site/hall/north"},
        {"mqtt://[::1]", false, "::1", 1883, "", "krx45d"},
        {"mqtts://meter@[fe80::1:2]:8884/lab", true, "fe80::1:2", 8884, "meter", "lab"},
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
    for (const char* url :
         {"mqtt://broker:0",  "mqtt://broker:65536", "mqtt://broker:12x",  "mqtt://broker:",     "mqtt://broker/a//b",
          "mqtt://broker/#",  "mqtt://broker/a+b",   "mqtt://broker/$SYS", "mqtt://broker/a\tb", "mqtt://broker/\xff",
          "mqtt://:1883",     "http://broker",       "broker:1883",        "mqtt://[::1",        "mqtt://[]:1883",
          "mqtt://[::1]x",    "mqtt://::1",          "mqtt://[::1]:",      "mqtt://bro ker",     "mqtt://@broker",
          "mqtt://broker/a@b"}) {
        SCOPED_TRACE(url);
        TMqttTarget target;
        std::string reason;
        EXPECT_FALSE(ParseMqttUrl(url, target, reason));
        EXPECT_FALSE(reason.empty());
    }
}

// A password in the URL would show in ps: the reason says where it goes,
// and neither it nor the message that names the URL shows any of it, even
// when it holds / or @ (which could pass for the start of the prefix).
TEST(MqttUrl, APasswordInTheUrlIsRefusedWithWhereItBelongs) {
    const struct {
        std::string url;
        std::string password;
    } cases[] = {
        {"mqtt://meter:secret@broker", "secret"},
        {"mqtt://u:pa/ss@127.0.0.1", "pa/ss"},
        {"mqtt://u:1234/secret@127.0.0.1", "1234/secret"},
        {"mqtt://u:p@ss/wd@127.0.0.1/site", "p@ss/wd"},
        {"mqtts://meter:sec:ret@[::1]:8884/lab", "sec:ret"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        TMqttTarget target;
        std::string reason;
        ASSERT_FALSE(ParseMqttUrl(c.url, target, reason));
        EXPECT_NE(reason.find("KRX45D_MQTT_PASSWORD"), std::string::npos) << reason;
        EXPECT_EQ(target.password, "");
        TMqttSettings settings;
        settings.url = c.url;
        const TMqttSettingNames names{"--mqtt", "--mqtt-node", "--mqtt-password-file", "--mqtt-cafile",
                                      "--mqtt-discovery"};
        std::string warning;
        ASSERT_FALSE(MqttTargetFrom(settings, names, "COM9", target, reason, warning));
        EXPECT_NE(reason.find("--mqtt "), std::string::npos) << reason;
        for (std::size_t i = 0; i + 3 <= c.password.size(); ++i)
            EXPECT_EQ(reason.find(c.password.substr(i, 3)), std::string::npos) << reason;
    }
}

TEST(MqttUrl, MessagesNeverShowAPassword) {
    const struct {
        const char* url;
        const char* shown;
    } cases[] = {
        {"mqtt://meter:secret@broker/site", "mqtt://meter:***@broker/site"},
        {"mqtts://m:s:t@[::1]:1884", "mqtts://m:***@[::1]:1884"},
        {"mqtt://u:pa/ss@127.0.0.1", "mqtt://u:***@127.0.0.1"},
        {"mqtt://u:p@ss/wd@127.0.0.1/site", "mqtt://u:***@127.0.0.1/site"},
        {"mqtt://meter@broker:1884/a:b@c", "mqtt://meter@broker:***@c"},
        {"mqtt://meter@broker:1884/a:b", "mqtt://meter@broker:1884/a:b"},
        {"mqtt://[::1]:1884", "mqtt://[::1]:1884"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UrlForMessages(c.url), c.shown);
}

// What parses prints back as a URL that parses to the same.
TEST(MqttUrl, PrintsBackWhatItRead) {
    for (const char* url : {"mqtt://broker", "mqtts://a.b@[::1]:99/x/y", "mqtt://127.0.0.1:1883/krx45d"}) {
        SCOPED_TRACE(url);
        TMqttTarget first;
        TMqttTarget second;
        std::string reason;
        ASSERT_TRUE(ParseMqttUrl(url, first, reason));
        ASSERT_TRUE(ParseMqttUrl(MqttUrl(first), second, reason)) << MqttUrl(first) << ": " << reason;
        EXPECT_EQ(MqttUrl(second), MqttUrl(first));
    }
    TMqttTarget target;
    std::string reason;
    ASSERT_TRUE(ParseMqttUrl("mqtts://a@[::1]/x/y", target, reason));
    EXPECT_EQ(MqttUrl(target), "mqtts://a@[::1]:8883/x/y");
}

// What libmosquitto or the broker would refuse in a topic is refused at the
// start, each with its reason.
TEST(TopicLevels, RefusedAsTheBrokerWould) {
    const struct {
        std::string text;
        bool levels;
        bool valid;
    } cases[] = {
        {"hall-7.a", false, true},
        {"Küche", false, true},
        {"site/hall", true, true},
        {"site/hall", false, false},
        {"tab\there", false, false},
        {"new\nline", false, false},
        {"del\x7f", false, false},
        {"c1\xc2\x85", false, false},
        {"bad\xff", false, false},
        {"cut\xc3", false, false},
        {"$SYS", true, false},
        {"quote\"", false, false},
        {"back\\slash", false, false},
        {"plus+", false, false},
        {"", false, false},
        {"a//b", true, false},
        {"a/", true, false},
        {std::string(65535, 'n'), false, true},
        {std::string(65536, 'n'), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 20));
        std::string reason;
        EXPECT_EQ(ValidTopicLevels(c.text, c.levels, reason), c.valid);
        EXPECT_EQ(reason.empty(), c.valid) << reason;
    }
}

class PasswordFile : public ::testing::Test {
protected:
    std::filesystem::path Write(const std::string& content, std::filesystem::perms perms) {
        std::ofstream(path_, std::ios::binary) << content;
        std::filesystem::permissions(path_, perms);
        return path_;
    }
    void TearDown() override { std::filesystem::remove(path_); }
    const std::filesystem::path path_ =
        std::filesystem::temp_directory_path() / ("krx45d-password-" + std::to_string(getpid()));
};

TEST_F(PasswordFile, OnlyTheFirstLineIsThePassword) {
    using std::filesystem::perms;
    const struct {
        std::string content;
        perms mode;
        bool read;
        std::string password;
        bool warns;
    } cases[] = {
        {"s3cret\nsecond line\n", perms::owner_read, true, "s3cret", false},
        {"s3cret\r\n", perms::owner_read | perms::owner_write, true, "s3cret", false},
        {"s3cret", perms::owner_read | perms::group_read, true, "s3cret", true},
        {"s3cret\n", perms::owner_read | perms::others_read, true, "s3cret", true},
        {std::string(MaxPasswordBytes, 'p'), perms::owner_read, true, std::string(MaxPasswordBytes, 'p'), false},
        {std::string(MaxPasswordBytes + 1, 'p') + "\n", perms::owner_read, false, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content.substr(0, 10));
        std::string password;
        std::string reason;
        std::string warning;
        EXPECT_EQ(ReadPasswordFile(Write(c.content, c.mode), password, reason, warning), c.read) << reason;
        EXPECT_EQ(password, c.password);
        EXPECT_EQ(!warning.empty(), c.warns) << warning;
        if (c.warns) {
            EXPECT_NE(warning.find("mode 0"), std::string::npos) << warning;
        }
    }
}

// A file without end is read no further than its first line may be.
TEST(PasswordFileLimits, AnEndlessFileIsRefusedAndAFolderIsNoFile) {
    std::string password;
    std::string reason;
    std::string warning;
    EXPECT_FALSE(ReadPasswordFile("/dev/zero", password, reason, warning));
    EXPECT_FALSE(reason.empty());
    EXPECT_FALSE(ReadPasswordFile("/", password, reason, warning));
    EXPECT_FALSE(ReadPasswordFile("/nonexistent/password", password, reason, warning));
}

TEST(MachineSuffix, TheStartOfTheMachineId) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("krx45d-machine-id-" + std::to_string(getpid()));
    std::ofstream(path) << "3f2a9c0d5e6b4a7e8f90a1b2c3d4e5f6\n";
    EXPECT_EQ(MachineSuffix(path), "-3f2a9c");
    std::ofstream(path) << "uninitialized\n";
    EXPECT_EQ(MachineSuffix(path), "");
    std::filesystem::remove(path);
    EXPECT_EQ(MachineSuffix(path), "");
}

TEST(EnvironmentPassword, IsTakenOutOfTheEnvironment) {
    ASSERT_EQ(setenv("KRX45D_MQTT_PASSWORD", "from-env", 1), 0);
    std::string password;
    std::string reason;
    ASSERT_TRUE(TakePasswordFromEnvironment(password, reason)) << reason;
    EXPECT_EQ(password, "from-env");
    EXPECT_EQ(std::getenv("KRX45D_MQTT_PASSWORD"), nullptr);
    for (char** variable = environ; *variable != nullptr; ++variable)
        EXPECT_EQ(std::string(*variable).find("from-env"), std::string::npos);
}

// Without --mqtt-node the node is the host name and the start of the
// machine id: two computers cloned from one image, with one host name, get
// topics of their own.
TEST(DefaultNode, TheHostNameWithTheStartOfTheMachineId) {
    utsname host{};
    ASSERT_EQ(uname(&host), 0);
    const std::filesystem::path idFile =
        std::filesystem::temp_directory_path() / ("krx45d-node-machine-id-" + std::to_string(getpid()));
    const struct {
        const char* name;
        std::string node;
        std::string machineId;
        std::string expected;
    } cases[] = {
        {"one computer", "", "3f2a9c0d5e6b4a7e8f90a1b2c3d4e5f6\n", std::string(host.nodename) + "-3f2a9c"},
        {"its clone", "", "b71e04aa2c9d4f0e8a1b2c3d4e5f6a7b\n", std::string(host.nodename) + "-b71e04"},
        {"no machine id", "", "", host.nodename},
        {"--mqtt-node", "hall-a", "3f2a9c0d5e6b4a7e8f90a1b2c3d4e5f6\n", "hall-a"},
    };
    const TMqttSettingNames names{"--mqtt", "--mqtt-node", "--mqtt-password-file", "--mqtt-cafile", "--mqtt-discovery"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(idFile);
        if (!c.machineId.empty())
            std::ofstream(idFile) << c.machineId;
        TMqttSettings settings;
        settings.url = "mqtt://127.0.0.1/site";
        settings.node = c.node;
        settings.machineIdFile = idFile;
        TMqttTarget target;
        std::string reason;
        std::string warning;
        ASSERT_TRUE(MqttTargetFrom(settings, names, "COM9", target, reason, warning)) << reason;
        EXPECT_EQ(ReadingTopic(target, "COM9"), "site/" + c.expected + "/COM9/reading");
    }
    std::filesystem::remove(idFile);
}

// Whether the password comes from the file or the environment, and even
// when the settings are refused, the variable's value leaves the process.
TEST_F(PasswordFile, TheEnvironmentLosesThePasswordWhicheverSourceIsUsed) {
    const std::string file = Write("from-file\n", std::filesystem::perms::owner_read);
    const struct {
        const char* name;
        std::string url;
        std::string passwordFile;
        bool accepted;
        const char* password;
    } cases[] = {
        {"environment", "mqtt://meter@127.0.0.1", "", true, "from-env"},
        {"file", "mqtt://meter@127.0.0.1", file, true, "from-file"},
        {"refused URL", "mqtt://meter@127.0.0.1:0", file, false, ""},
    };
    const TMqttSettingNames names{"--mqtt", "--mqtt-node", "--mqtt-password-file", "--mqtt-cafile", "--mqtt-discovery"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(setenv("KRX45D_MQTT_PASSWORD", "from-env", 1), 0);
        TMqttSettings settings;
        settings.url = c.url;
        settings.node = "hall";
        settings.passwordFile = c.passwordFile;
        TMqttTarget target;
        std::string reason;
        std::string warning;
        EXPECT_EQ(MqttTargetFrom(settings, names, "COM9", target, reason, warning), c.accepted) << reason;
        EXPECT_EQ(target.password, c.password);
        EXPECT_EQ(std::getenv("KRX45D_MQTT_PASSWORD"), nullptr);
        for (char** variable = environ; *variable != nullptr; ++variable)
            EXPECT_EQ(std::string(*variable).find("from-env"), std::string::npos);
    }
}

TEST(MqttPayload, AReadingIsOneJsonObjectWithOneDecimal) {
    const std::string time = "2026-12-17T09:41:07.112+01:00";
    EXPECT_EQ(
        ReadingPayload(time, 654, "COM9", true),
        R"({"time":"2026-12-17T09:41:07.112+01:00","level_dB":65.4,"register":654,"port":"COM9","in_range":true})");
    EXPECT_EQ(ReadingPayload(time, 5, "COM1", false),
              R"({"time":"2026-12-17T09:41:07.112+01:00","level_dB":0.5,"register":5,"port":"COM1","in_range":false})");
    EXPECT_EQ(
        ReadingPayload(time, 65535, "COM16", false),
        R"({"time":"2026-12-17T09:41:07.112+01:00","level_dB":6553.5,"register":65535,"port":"COM16","in_range":false})");
}

TEST(MqttPayload, TopicsAreUnderPrefixNodeAndPort) {
    TMqttTarget target;
    target.prefix = "factory/west";
    target.node = "hall.a-3f2a9c";
    target.discoveryPrefix = "ha";
    EXPECT_EQ(ReadingTopic(target, "COM9"), "factory/west/hall.a-3f2a9c/COM9/reading");
    EXPECT_EQ(StatusTopic(target, "COM9"), "factory/west/hall.a-3f2a9c/COM9/status");
    EXPECT_EQ(ClientId(target, "COM9"), "factory/west/hall.a-3f2a9c/COM9");
    // Home Assistant takes letters, digits and _ in the object id.
    EXPECT_EQ(DiscoveryTopic(target, "COM9"), "ha/sensor/hall_a_3f2a9c_COM9/config");
}

// The config against Home Assistant's MQTT discovery and sensor
// documentation: each documented field the sensor needs, with its value.
TEST(MqttDiscovery, TheConfigHoldsTheDocumentedFields) {
    TMqttTarget target;
    target.prefix = "site/hall";
    target.node = "pc-3f2a9c";
    target.discoveryPrefix = "homeassistant";
    target.softwareVersion = "1.2.3";
    const std::string config = DiscoveryPayload(target, "COM9", 3);
    const char* const fields[] = {
        R"("name":"Sound level COM9")",
        R"("unique_id":"krx45d_pc_3f2a9c_COM9")",
        R"("default_entity_id":"sensor.krx45d_pc_3f2a9c_COM9")",
        R"("device_class":"sound_pressure")",
        R"("unit_of_measurement":"dB")",
        R"("state_class":"measurement")",
        R"("state_topic":"site/hall/pc-3f2a9c/COM9/reading")",
        R"("value_template":"{{ value_json.level_dB }}")",
        R"("expire_after":3,)",
        R"("availability_topic":"site/hall/pc-3f2a9c/COM9/status")",
        R"("availability_template":"{{ 'online' if value == 'online' else 'offline' }}")",
        R"("payload_available":"online")",
        R"("payload_not_available":"offline")",
        R"("device":{"identifiers":["krx45d_pc_3f2a9c_COM9"],"name":"KRX45D pc-3f2a9c COM9","manufacturer":"KRX45D","model":"KRX45D sound level meter","sw_version":"1.2.3"})",
        R"("origin":{"name":"KRX45D Standalone","sw_version":"1.2.3"})",
    };
    for (const char* field : fields)
        EXPECT_NE(config.find(field), std::string::npos) << field << " in " << config;
    // Deprecated by Home Assistant in favour of default_entity_id.
    EXPECT_EQ(config.find("object_id"), std::string::npos) << config;
    EXPECT_EQ(config.front(), '{');
    EXPECT_EQ(config.back(), '}');
    EXPECT_EQ(DiscoveryTopic(target, "COM9"), "homeassistant/sensor/pc_3f2a9c_COM9/config");
}

}  // namespace
