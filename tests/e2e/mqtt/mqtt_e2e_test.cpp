// The program without a window (--no-window, with a display name that leads
// nowhere, so that any attempt to reach one would end it) publishing to a
// broker of the test's own, fed by the simulated meter: the broker gets
// exactly the readings the log gets, the status follows the run, and a broker
// that is away or refuses costs the readout nothing.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <set>

#include "ChildProcess.h"
#include "MqttBroker.h"
#include "MqttSubscriber.h"
#include "Polling.h"
#include "SimulatedMeter.h"
#include "TextFile.h"
#include "WholeProgram.h"

namespace {

namespace fs = std::filesystem;

constexpr int WaitMs = 20000;
const std::string Node = "bench-7";

// A listener on 127.0.0.1 that takes connections into its backlog and never
// answers them.
class SilentListener {
public:
    SilentListener() {
        socket_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (socket_ < 0 || bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(socket_, 16) != 0 || getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("silent listener");
        port_ = ntohs(address.sin_port);
    }
    ~SilentListener() { close(socket_); }
    int Port() const { return port_; }

private:
    int socket_ = -1;
    int port_ = 0;
};

// A broker of the test's own with a subscriber to everything; each test
// starts the meter it needs and the program without a window.
class MqttTest : public ::testing::Test {
protected:
    void SetUp() override {
        broker_ = std::make_unique<MqttBroker>(root_ / "broker");
        // With a session the broker keeps, so that it gets what was
        // published while the broker was away.
        subscriber_ = std::make_unique<MqttSubscriber>(*broker_, root_, "krx45d-test-subscriber");
        ASSERT_TRUE(subscriber_->Ready());
    }

    // A meter answering 654 on COM9.
    void StartMeter() {
        meter_ = &program_.StartMeter("COM9", {"--values", "654"});
        ASSERT_TRUE(meter_->Ready());
    }

    std::string PlainUrl(const std::string& prefix) const {
        return "mqtt://" + std::string(MqttBroker::User) + "@127.0.0.1:" + std::to_string(broker_->Port()) + "/" +
               prefix;
    }

    // The program without a window, logging to log_, with a display that
    // does not exist: reaching for one would end the run.
    void StartProgram(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& env = {
                                                                     {"KRX45D_MQTT_PASSWORD", MqttBroker::Password}}) {
        std::vector<std::string> all{"--no-window", "--log", log_.string()};
        all.insert(all.end(), arguments.begin(), arguments.end());
        ChildStart start;
        start.setEnvironment = env;
        start.setEnvironment["DISPLAY"] = ":97";
        program_.Start(all, std::move(start));
    }

    // Ends the program with the signal; its exit status, or nothing when it did not exit.
    std::optional<int> EndProgram(int signal) { return program_.EndWithSignal(signal, WaitMs); }

    std::vector<MqttMessage> Received() const { return subscriber_->Received(); }

    std::vector<std::string> Statuses(const std::string& prefix) const {
        std::vector<std::string> statuses;
        for (const MqttMessage& m : Received())
            if (m.topic == prefix + "/" + Node + "/COM9/status")
                statuses.push_back(m.payload);
        return statuses;
    }

    bool WaitForStatus(const std::string& prefix, const std::string& status) const {
        return WaitUntil(
            [&] {
                const std::vector<std::string> statuses = Statuses(prefix);
                return !statuses.empty() && statuses.back() == status;
            },
            WaitMs);
    }

    // The register values on the reading topic, each payload checked. With
    // QoS 1 a reading in flight when the broker stops comes again after it
    // is back: the same payload, time stamp and all, counted once when
    // asked.
    std::vector<int> PublishedReadings(const std::string& prefix, bool countRepeatsOnce = false) const {
        static const std::regex format(
            R"(^\{"time":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d","level_dB":(\d+)\.(\d),"register":(\d+),"port":"COM9"\}$)");
        std::vector<int> readings;
        std::set<std::string> seen;
        for (const MqttMessage& m : Received()) {
            if (m.topic != prefix + "/" + Node + "/COM9/reading")
                continue;
            if (!seen.insert(m.payload).second && countRepeatsOnce)
                continue;
            std::smatch match;
            EXPECT_TRUE(std::regex_match(m.payload, match, format)) << m.payload;
            if (match.empty())
                continue;
            const int reading = std::stoi(match[3]);
            EXPECT_EQ(std::stoi(match[1]) * 10 + std::stoi(match[2]), reading) << m.payload;
            readings.push_back(reading);
        }
        return readings;
    }

    std::vector<int> LoggedReadings() const {
        std::vector<int> readings;
        for (const std::string& line : Lines(FileText(log_)))
            if (const std::size_t comma = line.rfind(",COM9"); comma != std::string::npos)
                readings.push_back(std::stoi(line.substr(line.rfind(',', comma - 1) + 1)));
        return readings;
    }

    // The meter answers the value until the program has taken it.
    void Answer(int value) { ASSERT_TRUE(meter_->Answer(value, WaitMs)) << value; }

    // Waits until the log holds this many more readings than now: the poll
    // cycle goes on.
    bool LogGrowsBy(std::size_t count) const {
        const std::size_t now = LoggedReadings().size();
        return WaitUntil([&] { return LoggedReadings().size() >= now + count; }, WaitMs);
    }

    // Declared first, so that the program ends before them, as it would.
    std::unique_ptr<MqttBroker> broker_;
    std::unique_ptr<MqttSubscriber> subscriber_;
    WholeProgram program_;
    const fs::path root_ = program_.Root();
    const fs::path log_ = root_ / "readings.csv";
    SimulatedMeter* meter_ = nullptr;
};

// Over a plain connection with the password from the environment and over
// TLS with it from a file: every reading the log holds arrives once, in
// order, faulty replies give none, and the status goes from online to
// offline at the end. The password is nowhere on the command line.
TEST_F(MqttTest, EveryLoggedReadingArrivesOnceInOrder) {
    StartMeter();
    std::ofstream(root_ / "password") << MqttBroker::Password << "\n";
    const struct {
        std::string prefix;
        std::string url;
        std::vector<std::string> options;
        std::map<std::string, std::string> env;
    } cases[] = {
        {"plain", PlainUrl("plain"), {}, {{"KRX45D_MQTT_PASSWORD", MqttBroker::Password}}},
        {"krx45d",
         "mqtts://" + std::string(MqttBroker::User) + "@127.0.0.1:" + std::to_string(broker_->TlsPort()),
         {"--mqtt-cafile", broker_->CaFile().string(), "--mqtt-password-file", (root_ / "password").string(),
          "--mqtt-discovery"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prefix);
        fs::remove(log_);
        std::vector<std::string> arguments{"--mqtt", c.url, "--mqtt-node", Node};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        StartProgram(arguments, c.env);
        ASSERT_TRUE(WaitForStatus(c.prefix, "online")) << program_.Errors();
        const std::string commandLine = FileText("/proc/" + std::to_string(program_.Pid()) + "/cmdline");
        EXPECT_NE(commandLine.find(c.url), std::string::npos);
        EXPECT_EQ(commandLine.find(MqttBroker::Password), std::string::npos);
        for (int value : {120, 1309, 5}) {
            Answer(value);
            ASSERT_TRUE(meter_->SetMode("badcrc").has_value());
            ASSERT_TRUE(meter_->WaitFor("request", meter_->Count("request") + 2, WaitMs));
            ASSERT_TRUE(meter_->SetMode("normal").has_value());
        }
        Answer(654);
        ASSERT_EQ(EndProgram(SIGTERM), std::optional<int>(0));
        ASSERT_TRUE(WaitForStatus(c.prefix, "offline"));

        const std::vector<int> logged = LoggedReadings();
        ASSERT_GE(logged.size(), 8u);
        EXPECT_EQ(PublishedReadings(c.prefix), logged);
        EXPECT_EQ(Statuses(c.prefix).front(), "stale");
        EXPECT_TRUE(program_.ProgramErrors().empty()) << program_.Errors();
    }
    const std::string config = "homeassistant/sensor/" + Node + "_COM9/config";
    std::vector<std::string> configs;
    for (const MqttMessage& m : Received())
        if (m.topic == config)
            configs.push_back(m.payload);
    ASSERT_EQ(configs.size(), 1u);
    for (const std::string field :
         {R"("device_class":"sound_pressure")", R"("unit_of_measurement":"dB")", R"("state_class":"measurement")",
          R"("state_topic":"krx45d/bench-7/COM9/reading")", R"("availability_topic":"krx45d/bench-7/COM9/status")"})
        EXPECT_NE(configs[0].find(field), std::string::npos) << field << " in " << configs[0];
}

// The broker away for 10 s: the readings taken meanwhile wait and arrive once
// it is back, one line says it went and one that it came back.
TEST_F(MqttTest, ReadingsTakenWhileTheBrokerIsAwayArriveWhenItIsBack) {
    StartMeter();
    StartProgram({"--mqtt", PlainUrl("site"), "--mqtt-node", Node});
    ASSERT_TRUE(WaitForStatus("site", "online")) << program_.Errors();
    Answer(700);
    broker_->Stop();
    ASSERT_TRUE(WaitUntil([&] { return program_.ProgramErrors().size() == 1; }, WaitMs)) << program_.Errors();
    EXPECT_NE(program_.ProgramErrors()[0].find("connection lost"), std::string::npos) << program_.ProgramErrors()[0];
    const std::size_t loggedBefore = LoggedReadings().size();
    for (int value : {710, 720, 730, 740}) {
        Answer(value);
        SleepMs(2000);
    }
    EXPECT_GE(LoggedReadings().size(), loggedBefore + 40);
    ASSERT_TRUE(broker_->Start());
    ASSERT_TRUE(WaitUntil([&] { return program_.ProgramErrors().size() == 2; }, 60000)) << program_.Errors();
    EXPECT_NE(program_.ProgramErrors()[1].find("connected again; 0 readings dropped"), std::string::npos)
        << program_.ProgramErrors()[1];
    Answer(750);
    ASSERT_EQ(EndProgram(SIGTERM), std::optional<int>(0));
    ASSERT_TRUE(WaitForStatus("site", "offline"));
    EXPECT_EQ(PublishedReadings("site", true), LoggedReadings());
    // Only what was in flight at the stop may come twice.
    EXPECT_LE(PublishedReadings("site").size(), LoggedReadings().size() + 2);
}

// A program that dies without a word leaves "offline" through its last will.
TEST_F(MqttTest, KilledProgramGoesOfflineThroughItsWill) {
    StartMeter();
    StartProgram({"--mqtt", PlainUrl("will"), "--mqtt-node", Node});
    ASSERT_TRUE(WaitForStatus("will", "online")) << program_.Errors();
    ASSERT_TRUE(EndProgram(SIGKILL).has_value());
    EXPECT_TRUE(WaitForStatus("will", "offline"));
}

// A broker that refuses, cannot be verified, is not there or never answers:
// one line on standard error, the poll cycle goes on from the start, nothing
// reaches the broker, and the end is as quick as ever.
TEST_F(MqttTest, ABrokerThatCannotBeUsedIsOneLineAndTheReadoutGoesOn) {
    StartMeter();
    const SilentListener silent;
    const std::string tlsUrl =
        "mqtts://" + std::string(MqttBroker::User) + "@127.0.0.1:" + std::to_string(broker_->TlsPort()) + "/badcert";
    const struct {
        std::string name;
        std::vector<std::string> arguments;
        std::string password;
        std::string says;
    } cases[] = {
        {"wrong password", {"--mqtt", PlainUrl("wrongpw")}, "not-the-password", "login refused"},
        {"bad certificate",
         {"--mqtt", tlsUrl, "--mqtt-cafile", broker_->OtherCaFile().string()},
         MqttBroker::Password,
         "certificate verify failed"},
        {"closed port", {"--mqtt", "mqtt://127.0.0.1:" + std::to_string(FreePort())}, "", "Connection refused"},
        {"silent listener",
         {"--mqtt", "mqtt://127.0.0.1:" + std::to_string(silent.Port())},
         "",
         "no answer from the broker"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(log_);
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"--mqtt-node", Node});
        StartProgram(arguments, {{"KRX45D_MQTT_PASSWORD", c.password}});
        // The first reading comes as soon as without a broker.
        EXPECT_TRUE(WaitUntil([&] { return !LoggedReadings().empty(); }, 5000));
        ASSERT_TRUE(WaitUntil([&] { return !program_.ProgramErrors().empty(); }, WaitMs)) << program_.Errors();
        EXPECT_TRUE(LogGrowsBy(20));
        const std::vector<std::string> errors = program_.ProgramErrors();
        ASSERT_EQ(errors.size(), 1u) << program_.Errors();
        EXPECT_NE(errors[0].find(c.says), std::string::npos) << errors[0];
        EXPECT_EQ(EndProgram(SIGTERM), std::optional<int>(0));
    }
    for (const MqttMessage& m : Received())
        EXPECT_EQ(m.topic.find(Node), std::string::npos) << m.topic << " " << m.payload;
}

// Without a window on a computer with no display and no desktop session
// (no runtime folder), standard error holds the program's own lines and
// nothing of the toolkit's, here the one line about a broker nobody listens
// for, while the poll cycle runs.
TEST_F(MqttTest, WithoutAWindowStandardErrorHoldsOnlyTheProgramsOwnLines) {
    StartMeter();
    ChildStart start;
    start.unsetEnvironment = {"DISPLAY", "XDG_RUNTIME_DIR"};
    program_.Start({"--no-window", "--log", log_.string(), "--mqtt", "mqtt://127.0.0.1:" + std::to_string(FreePort()),
                    "--mqtt-node", Node},
                   std::move(start));
    ASSERT_TRUE(LogGrowsBy(10)) << program_.Errors();
    ASSERT_TRUE(WaitUntil([&] { return !program_.ProgramErrors().empty(); }, WaitMs)) << program_.Errors();
    EXPECT_EQ(EndProgram(SIGTERM), std::optional<int>(0));
    const std::vector<std::string> lines = Lines(program_.Errors());
    ASSERT_EQ(lines.size(), 1u) << program_.Errors();
    EXPECT_EQ(lines[0].rfind("krx45d: MQTT broker 127.0.0.1:", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("Connection refused"), std::string::npos) << lines[0];
}

// Without a window, a port that will not open is a line on standard error,
// not a box that waits: the run goes on trying and ends on a signal.
TEST_F(MqttTest, WithoutAWindowAPortThatWillNotOpenIsALine) {
    StartProgram({});
    ASSERT_TRUE(
        WaitUntil([&] { return program_.Errors().find("Error opening serial port") != std::string::npos; }, WaitMs))
        << program_.Errors();
    SleepMs(1000);
    EXPECT_FALSE(program_.WaitForExit(0).has_value()) << "the run ended";
    EXPECT_EQ(EndProgram(SIGHUP), std::optional<int>(0));
}

}  // namespace
