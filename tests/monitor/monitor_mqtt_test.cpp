// krx45d-monitor publishes each meter under its name with the readout's
// topics, payloads and status: every logged reading published once, a
// silent meter stale, and every meter offline at the end.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <map>
#include <memory>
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

// Runs the monitor between a simulated meter and a real broker, and judges it by what a separate
// subscriber receives. The fixture starts broker, subscriber and meter; each test then starts the
// monitor with its own [mqtt] fields and waits, up to this bound for each condition, until the
// expected payloads have arrived. One test follows the single readings and the status through to
// the end signal, the other the interval summaries and a discovery prefix of its own.
constexpr int StateBoundMs = 15000;
// The middle part is the node set in StartMonitor; the two have to change together.
const std::string Topics = "krx45d/site/";

// A broker, a subscriber to all it carries, and a meter on COM5 whose
// station 1 sends 65.0 dB and station 2 is silent.
class MonitorMqtt : public testing::Test {
protected:
    MonitorMqtt() : folder_("monitor-mqtt"), home_(folder_.Path() / "config") {
        for (const char* part : {"broker", "subscriber"})
            std::filesystem::create_directories(folder_.Path() / part);
        // The subscriber is built from the broker, so the broker comes first; as members are
        // destroyed in reverse order, it also outlives the subscriber.
        broker_ = std::make_unique<MqttBroker>(folder_.Path() / "broker");
        subscriber_ = std::make_unique<MqttSubscriber>(*broker_, folder_.Path() / "subscriber");
        meter_ =
            std::make_unique<SimulatedMeter>(home_.Folder(), folder_.Path() / "meter.log",
                                             std::vector<std::string>{"--port", "COM5", "--station", "1", "--values",
                                                                      "650", "--station", "2", "--silent"});
    }

    // To be checked before the monitor starts: a message that is not retained reaches only clients
    // already subscribed, and one missed reading would upset the comparison with the log.
    bool Ready() const { return broker_->Running() && subscriber_->Ready() && meter_->Ready(); }

    // The monitor on the two stations, as hall and yard, with these fields
    // of [mqtt] besides the broker and the node.
    std::unique_ptr<MonitorProgram> StartMonitor(const std::string& mqttFields) const {
        // The [mqtt] section comes last so that mqttFields, added at the end, fall into it. The
        // URL carries the user alone and the password goes in by the environment. XDG_CONFIG_HOME
        // is the folder the simulated meter was given too, so both sides mean the same port by
        // COM5.
        return std::make_unique<MonitorProgram>(
            folder_.Path(),
            "[line bus]\ndevice = COM5\nrate = 19200\n"
            "[meter hall]\nline = bus\nstation = 1\ncycle = 100\n"
            "[meter yard]\nline = bus\nstation = 2\ncycle = 100\n"
            "[mqtt]\nurl = mqtt://" +
                std::string(MqttBroker::User) + "@127.0.0.1:" + std::to_string(broker_->Port()) + "\nnode = site\n" +
                mqttFields,
            std::map<std::string, std::string>{{"XDG_CONFIG_HOME", home_.Folder().string()},
                                               {"KRX45D_MQTT_PASSWORD", MqttBroker::Password}});
    }

    // The payloads keep the order of arrival, so the last one is the topic's latest state.
    std::vector<std::string> PayloadsOn(const std::string& topic) const {
        std::vector<std::string> payloads;
        for (const MqttMessage& m : subscriber_->Received())
            if (m.topic == topic)
                payloads.push_back(m.payload);
        return payloads;
    }

    ScratchFolder folder_;
    ConfigHome home_;
    std::unique_ptr<MqttBroker> broker_;
    std::unique_ptr<MqttSubscriber> subscriber_;
    std::unique_ptr<SimulatedMeter> meter_;
};

struct EndSignal {
    const char* name;
    int signal;
};

// The fixture is combined with a parameter, so the plain tests on MonitorMqtt run once and those
// here once for each signal.
class MonitorMqttEndedBy : public MonitorMqtt, public testing::WithParamInterface<EndSignal> {};

TEST_P(MonitorMqttEndedBy, EachMeterIsPublishedUnderItsNameOnceForEachLoggedReadingAndGoesOfflineAtTheEnd) {
    ASSERT_TRUE(Ready());
    const std::unique_ptr<MonitorProgram> program = StartMonitor("discovery = yes\n");
    MonitorProgram& monitor = *program;
    ASSERT_TRUE(WaitUntil([&] { return PayloadsOn(Topics + "hall/reading").size() >= 5; }, StateBoundMs));
    // Only the newest status counts, since other states may have been published before it.
    EXPECT_TRUE(WaitUntil(
        [&] {
            const auto statuses = PayloadsOn(Topics + "hall/status");
            return !statuses.empty() && statuses.back() == "online";
        },
        StateBoundMs));
    EXPECT_TRUE(WaitUntil(
        [&] {
            const auto statuses = PayloadsOn(Topics + "yard/status");
            return !statuses.empty() && statuses.back() == "stale";
        },
        StateBoundMs));
    // With discovery = yes the topic starts with homeassistant, and node and meter are joined as
    // site_yard.
    EXPECT_TRUE(WaitUntil([&] { return !PayloadsOn("homeassistant/sensor/site_yard/config").empty(); }, StateBoundMs))
        << "discovery of the silent meter";

    monitor.Signal(GetParam().signal);
    // A process killed by the signal would give nullopt, so 0 shows that the monitor caught it and
    // ended by itself.
    EXPECT_EQ(monitor.WaitForExit(), 0);
    for (const char* name : {"hall", "yard"})
        EXPECT_TRUE(WaitUntil(
            [&] {
                const auto statuses = PayloadsOn(Topics + name + "/status");
                return !statuses.empty() && statuses.back() == "offline";
            },
            StateBoundMs))
            << name;
    const std::vector<std::string> published = PayloadsOn(Topics + "hall/reading");
    // Compared only after the exit, when the log can no longer grow: 37 logged readings need
    // exactly 37 messages.
    EXPECT_EQ(published.size(), monitor.ReadingsOf("hall").size());
    // The register counts tenths of a decibel, so 650 is 65.0; the port field carries the meter's
    // name.
    for (const std::string& payload : published)
        EXPECT_NE(payload.find(R"("level_dB":65.0,"register":650,"port":"hall")"), std::string::npos) << payload;
    EXPECT_TRUE(PayloadsOn(Topics + "yard/reading").empty());
}

INSTANTIATE_TEST_SUITE_P(Signals, MonitorMqttEndedBy,
                         testing::Values(EndSignal{"Term", SIGTERM}, EndSignal{"Interrupt", SIGINT}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MonitorMqtt, PublishesPerIntervalAndAnnouncesUnderTheDiscoveryPrefixGiven) {
    ASSERT_TRUE(Ready());
    const std::unique_ptr<MonitorProgram> monitor = StartMonitor("discovery = site/ha\nevery = 1\n");
    ASSERT_TRUE(WaitUntil([&] { return PayloadsOn(Topics + "hall/interval").size() >= 2; }, StateBoundMs));
    ASSERT_TRUE(WaitUntil([&] { return !PayloadsOn("site/ha/sensor/site_hall/config").empty(); }, StateBoundMs));
    // The meter sends one constant value, so the mean, the highest and the lowest level of an
    // interval are all 65.0.
    for (const std::string& payload : PayloadsOn(Topics + "hall/interval"))
        EXPECT_NE(payload.find(R"("leq_dB":65.0,"lmax_dB":65.0,"lmin_dB":65.0,)"), std::string::npos) << payload;
    // Home Assistant reads the Leq of each interval.
    EXPECT_NE(
        PayloadsOn("site/ha/sensor/site_hall/config").back().find(R"("value_template":"{{ value_json.leq_dB }}")"),
        std::string::npos);
    // Looked at after two intervals have arrived, so single readings would have had time to show
    // up. The default discovery prefix must stay unused as well.
    EXPECT_TRUE(PayloadsOn(Topics + "hall/reading").empty());
    EXPECT_TRUE(PayloadsOn("homeassistant/sensor/site_hall/config").empty());
}

}  // namespace
