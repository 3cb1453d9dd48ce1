// The program without a window publishing per interval of the clock
// (--mqtt-every 60) to a broker of the test's own, fed by the simulated
// meter: what arrives for each interval is what krx45d-report gives for it
// from the program's own log, for an interval the meter spoke through and
// for one a silent meter ended; no reading goes out on its own, and Home
// Assistant is pointed at the interval's Leq.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <memory>

#include "ChildProcess.h"
#include "IntervalCheck.h"
#include "MqttBroker.h"
#include "MqttSubscriber.h"
#include "Polling.h"
#include "SimulatedMeter.h"
#include "WholeProgram.h"

namespace {

namespace fs = std::filesystem;

constexpr int WaitMs = 20000;
// An interval of a minute ends within this long, and its message follows.
constexpr int IntervalWaitMs = 80000;
const std::string Meter = "krx45d/bench-7/COM9/";

class MqttEveryTest : public ::testing::Test {
protected:
    std::vector<std::string> Payloads(const std::string& topic) const {
        std::vector<std::string> payloads;
        for (const MqttMessage& m : subscriber_->Received())
            if (m.topic == topic)
                payloads.push_back(m.payload);
        return payloads;
    }

    bool WaitForStatus(const std::string& status) const {
        return WaitUntil(
            [&] {
                const std::vector<std::string> statuses = Payloads(Meter + "status");
                return !statuses.empty() && statuses.back() == status;
            },
            WaitMs);
    }

    bool WaitForIntervals(std::size_t count) const {
        return WaitUntil([&] { return Payloads(Meter + "interval").size() >= count; }, IntervalWaitMs);
    }

    // Declared first, so that the program ends before them, as it would.
    std::unique_ptr<MqttBroker> broker_;
    std::unique_ptr<MqttSubscriber> subscriber_;
    WholeProgram program_;
    const fs::path root_ = program_.Root();
    const fs::path log_ = root_ / "readings.csv";
};

TEST_F(MqttEveryTest, IntervalsArriveAsTheReportComputesThemFromTheLog) {
    broker_ = std::make_unique<MqttBroker>(root_ / "broker");
    subscriber_ = std::make_unique<MqttSubscriber>(*broker_, root_);
    ASSERT_TRUE(subscriber_->Ready());
    SimulatedMeter& meter = program_.StartMeter("COM9", {});
    ASSERT_TRUE(meter.Ready());
    ChildStart start;
    start.setEnvironment = {{"KRX45D_MQTT_PASSWORD", MqttBroker::Password}, {"DISPLAY", ":97"}};
    program_.Start({"--no-window", "--log", log_.string(), "--mqtt",
                    "mqtt://" + std::string(MqttBroker::User) + "@127.0.0.1:" + std::to_string(broker_->Port()),
                    "--mqtt-node", "bench-7", "--mqtt-every", "60", "--mqtt-discovery"},
                   std::move(start));
    ASSERT_TRUE(WaitForStatus("online")) << program_.Errors();

    // The first interval ends while the meter speaks; the next one ends while
    // it is silent, so nothing but the clock settles it.
    ASSERT_TRUE(WaitForIntervals(1)) << program_.Errors();
    ASSERT_TRUE(meter.SetMode("silent").has_value());
    ASSERT_TRUE(WaitForStatus("stale"));
    ASSERT_TRUE(WaitForIntervals(2)) << program_.Errors();
    ASSERT_EQ(program_.EndWithSignal(SIGTERM, WaitMs), std::optional<int>(0));
    ASSERT_TRUE(WaitForStatus("offline"));

    const report_test::ReportTest report;
    const report_test::Outcome outcome = report.RunProgram({"--interval", "1min", "--csv", log_.string()});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const std::vector<report_test::Row> rows = IntervalRows(report_test::CsvRows(outcome.out));
    const std::vector<std::string> payloads = Payloads(Meter + "interval");
    EXPECT_EQ(payloads.size(), 2u);
    EXPECT_EQ(rows.size(), 2u) << outcome.out;
    ExpectSameAsReport(payloads, rows);
    for (const std::string& payload : payloads)
        EXPECT_GT(std::stoi(IntervalFields(payload).at("readings")), 0) << payload;

    EXPECT_TRUE(Payloads(Meter + "reading").empty());
    const std::vector<std::string> configs = Payloads("homeassistant/sensor/bench_7_COM9/config");
    ASSERT_EQ(configs.size(), 1u);
    for (const std::string field :
         {R"("state_topic":"krx45d/bench-7/COM9/interval")", R"("value_template":"{{ value_json.leq_dB }}")"})
        EXPECT_NE(configs[0].find(field), std::string::npos) << field << " in " << configs[0];
    EXPECT_TRUE(program_.ProgramErrors().empty()) << program_.Errors();
}

}  // namespace
