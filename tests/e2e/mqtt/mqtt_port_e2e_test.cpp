// The whole program on a private X server, publishing to a broker of the
// test's own while the user picks another port from the port menu: the old
// port's status ends "offline", the new port's gets the status, and the last
// will names the new port.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "DisplayMenu.h"
#include "MqttBroker.h"
#include "MqttSubscriber.h"
#include "Polling.h"
#include "ScreenPlaces.h"
#include "StatusText.h"
#include "TextFile.h"
#include "WholeProgram.h"

namespace {

namespace fs = std::filesystem;

class MqttPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        broker_ = std::make_unique<MqttBroker>(program_.Root() / "broker");
        ASSERT_TRUE(program_.StartMeter("COM9", {"--values", "654"}).Ready());
        ASSERT_TRUE(program_.StartMeter("COM3", {"--values", "1234"}).Ready());
        ASSERT_TRUE(program_.StartMeter("COM5", {"--silent"}).Ready());
        subscriber_ = std::make_unique<MqttSubscriber>(*broker_, program_.Root());
        ASSERT_TRUE(subscriber_->Ready());
    }

    std::vector<MqttMessage> Received() const { return subscriber_->Received(); }
    std::string Topic(const std::string& port, const std::string& kind) const {
        return "krx45d/" + node_ + "/" + port + "/" + kind;
    }
    std::vector<std::string> Payloads(const std::string& topic) const {
        std::vector<std::string> payloads;
        for (const MqttMessage& m : Received())
            if (m.topic == topic)
                payloads.push_back(m.payload);
        return payloads;
    }
    bool WaitForStatus(const std::string& port, const std::string& status) const {
        return WaitUntil(
            [&] {
                const std::vector<std::string> statuses = Payloads(Topic(port, "status"));
                return !statuses.empty() && statuses.back() == status;
            },
            StateWaitMs);
    }
    // What the broker keeps for a topic now, as a new subscriber gets it.
    std::string Retained(const std::string& topic) const {
        const fs::path out = program_.Root() / "retained";
        fs::remove(out);
        RunToEnd({"mosquitto_sub", "-h", "127.0.0.1", "-p", std::to_string(broker_->Port()), "-u", MqttBroker::User,
                  "-P", MqttBroker::Password, "-t", topic, "-C", "1", "-W", "5"},
                 out);
        const std::vector<std::string> lines = Lines(FileText(out));
        return lines.empty() ? "" : lines.front();
    }

    WholeProgram program_;
    std::unique_ptr<MqttBroker> broker_;
    std::unique_ptr<MqttSubscriber> subscriber_;
    // The node level of the run under test, one for each case.
    std::string node_;
};

// COM9 to another port in the port menu: COM9's readings all come before
// its "offline", the new port's status follows its readings ("stale" until
// the first), and a run killed after the change leaves "offline" on the new
// port through the will while COM9 stays "offline".
TEST_F(MqttPortTest, TheStatusAndTheWillFollowThePortChosenInTheMenu) {
    const struct {
        std::string port;
        int row;
        std::string status;
        std::size_t readings;
    } cases[] = {
        {"COM3", 2, "online", 3},  // its meter answers
        {"COM5", 4, "stale", 0},   // its meter never answers
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        node_ = "hall-" + c.port;
        ChildStart start;
        start.setEnvironment["KRX45D_MQTT_PASSWORD"] = MqttBroker::Password;
        ASSERT_TRUE(program_.StartAndWaitForWindow(
            {"--mqtt", "mqtt://" + std::string(MqttBroker::User) + "@127.0.0.1:" + std::to_string(broker_->Port()),
             "--mqtt-node", node_},
            start));
        ASSERT_TRUE(WaitForStatus("COM9", "online")) << program_.Errors();
        ASSERT_TRUE(WaitUntil([&] { return !Payloads(Topic("COM9", "reading")).empty(); }, StateWaitMs));

        ASSERT_TRUE(e2e::ChoosePortRow(program_, c.row));
        ASSERT_TRUE(WaitForStatus("COM9", "offline")) << program_.Errors();
        ASSERT_TRUE(WaitForStatus(c.port, c.status)) << program_.Errors();
        ASSERT_TRUE(WaitUntil([&] { return Payloads(Topic(c.port, "reading")).size() >= c.readings; }, StateWaitMs));
        EXPECT_EQ(Retained(Topic("COM9", "status")), "offline");
        EXPECT_EQ(Retained(Topic(c.port, "status")), c.status);
        bool com9Offline = false;
        for (const MqttMessage& m : Received()) {
            if (m.topic == Topic("COM9", "status"))
                com9Offline = m.payload == "offline";
            EXPECT_FALSE(com9Offline && m.topic == Topic("COM9", "reading")) << "a COM9 reading after its offline";
        }

        StopChild(program_.Pid(), SIGKILL);
        EXPECT_TRUE(WaitForStatus(c.port, "offline"));
        EXPECT_EQ(Payloads(Topic("COM9", "status")).back(), "offline");
        EXPECT_EQ(program_.Errors().find("krx45d: "), std::string::npos) << program_.Errors();
    }
}

}  // namespace
