// krx45d-monitor publishes each meter under its name with the readout's
// topics, payloads and status: every logged reading published once, a
// silent meter stale, and every meter offline at the end.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ConfigHome.h"
#include "MonitorProgram.h"
#include "MqttBroker.h"
#include "MqttSubscriber.h"
#include "Polling.h"
#include "ScratchFolder.h"
#include "SimulatedMeter.h"

namespace {

constexpr int StateBoundMs = 15000;
const std::string Topics = "krx45d/site/";

std::vector<std::string> PayloadsOn(const MqttSubscriber& subscriber, const std::string& topic) {
    std::vector<std::string> payloads;
    for (const MqttMessage& m : subscriber.Received())
        if (m.topic == topic)
            payloads.push_back(m.payload);
    return payloads;
}

TEST(MonitorMqtt, EachMeterIsPublishedUnderItsNameOnceForEachLoggedReadingAndGoesOfflineAtTheEnd) {
    const ScratchFolder folder("monitor-mqtt");
    const ConfigHome home(folder.Path() / "config");
    for (const char* part : {"broker", "subscriber"})
        std::filesystem::create_directories(folder.Path() / part);
    MqttBroker broker(folder.Path() / "broker");
    ASSERT_TRUE(broker.Running());
    const MqttSubscriber subscriber(broker, folder.Path() / "subscriber");
    ASSERT_TRUE(subscriber.Ready());
    SimulatedMeter meter(home.Folder(), folder.Path() / "meter.log",
                         {"--port", "COM5", "--station", "1", "--values", "650", "--station", "2", "--silent"});
    ASSERT_TRUE(meter.Ready());
    MonitorProgram monitor(
        folder.Path(),
        "[line bus]\ndevice = COM5\nrate = 19200\n"
        "[meter hall]\nline = bus\nstation = 1\ncycle = 100\n"
        "[meter yard]\nline = bus\nstation = 2\ncycle = 100\n"
        "[mqtt]\nurl = mqtt://" +
            std::string(MqttBroker::User) + "@127.0.0.1:" + std::to_string(broker.Port()) +
            "\nnode = site\ndiscovery = yes\n",
        {{"XDG_CONFIG_HOME", home.Folder().string()}, {"KRX45D_MQTT_PASSWORD", MqttBroker::Password}});
    ASSERT_TRUE(WaitUntil([&] { return PayloadsOn(subscriber, Topics + "hall/reading").size() >= 5; }, StateBoundMs));
    EXPECT_TRUE(WaitUntil(
        [&] {
            const auto statuses = PayloadsOn(subscriber, Topics + "hall/status");
            return !statuses.empty() && statuses.back() == "online";
        },
        StateBoundMs));
    EXPECT_TRUE(WaitUntil(
        [&] {
            const auto statuses = PayloadsOn(subscriber, Topics + "yard/status");
            return !statuses.empty() && statuses.back() == "stale";
        },
        StateBoundMs));
    EXPECT_TRUE(WaitUntil([&] { return !PayloadsOn(subscriber, "homeassistant/sensor/site_yard/config").empty(); },
                          StateBoundMs))
        << "discovery of the silent meter";

    monitor.Signal(SIGTERM);
    EXPECT_EQ(monitor.WaitForExit(), 0);
    for (const char* name : {"hall", "yard"})
        EXPECT_TRUE(WaitUntil(
            [&] {
                const auto statuses = PayloadsOn(subscriber, Topics + name + "/status");
                return !statuses.empty() && statuses.back() == "offline";
            },
            StateBoundMs))
            << name;
    const std::vector<std::string> published = PayloadsOn(subscriber, Topics + "hall/reading");
    EXPECT_EQ(published.size(), monitor.ReadingsOf("hall").size());
    for (const std::string& payload : published)
        EXPECT_NE(payload.find(R"("level_dB":65.0,"register":650,"port":"hall")"), std::string::npos) << payload;
    EXPECT_TRUE(PayloadsOn(subscriber, Topics + "yard/reading").empty());
}

}  // namespace
