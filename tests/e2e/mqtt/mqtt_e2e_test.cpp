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
#include <functional>
#include <memory>
#include <regex>

#include "ChildProcess.h"
#include "DisplayMenu.h"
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

    // A meter on COM9 answering the values in turn.
    void StartMeter(const std::string& values = "654") {
        meter_ = &program_.StartMeter("COM9", {"--values", values});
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

    std::vector<std::string> Statuses(const std::string& prefix, const std::string& port = "COM9") const {
        std::vector<std::string> statuses;
        for (const MqttMessage& m : Received())
            if (m.topic == prefix + "/" + Node + "/" + port + "/status")
                statuses.push_back(m.payload);
        return statuses;
    }

    bool WaitForStatus(const std::string& prefix, const std::string& status, const std::string& port = "COM9") const {
        return WaitUntil(
            [&] {
                const std::vector<std::string> statuses = Statuses(prefix, port);
                return !statuses.empty() && statuses.back() == status;
            },
            WaitMs);
    }

    // Each reading of any port, "time,register,port", in the order the
    // broker passed them on.
    std::vector<std::string> PublishedRecords(const std::string& prefix) const {
        static const std::regex reading(R"re(^\{"time":"([^"]+)",.*"register":(\d+),"port":"([^"]+)",)re");
        std::vector<std::string> records;
        for (const MqttMessage& m : Received()) {
            std::smatch match;
            if (m.topic.starts_with(prefix + "/" + Node + "/") && m.topic.ends_with("/reading") &&
                std::regex_search(m.payload, match, reading))
                records.push_back(match.str(1) + "," + match.str(2) + "," + match.str(3));
        }
        return records;
    }

    // Each reading of the log the same way, in its order.
    std::vector<std::string> LoggedRecords() const {
        std::vector<std::string> records;
        for (const std::string& line : Lines(FileText(log_))) {
            const std::size_t level = line.find(',');
            const std::size_t value = line.find(',', level + 1);
            if (value != std::string::npos && line.find(",COM", value) == line.rfind(','))
                records.push_back(line.substr(0, level) + line.substr(value));
        }
        return records;
    }

    // The register values on the reading topic, each payload checked: the
    // level, and whether the digits can show it.
    std::vector<int> PublishedReadings(const std::string& prefix) const {
        static const std::regex format(
            R"(^\{"time":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d","level_dB":(\d+)\.(\d),"register":(\d+),"port":"COM9","in_range":(true|false)\}$)");
        std::vector<int> readings;
        for (const MqttMessage& m : Received()) {
            if (m.topic != prefix + "/" + Node + "/COM9/reading")
                continue;
            std::smatch match;
            EXPECT_TRUE(std::regex_match(m.payload, match, format)) << m.payload;
            if (match.empty())
                continue;
            const int reading = std::stoi(match[3]);
            EXPECT_EQ(std::stoi(match[1]) * 10 + std::stoi(match[2]), reading) << m.payload;
            EXPECT_EQ(match[4] == "true", reading >= 271 && reading <= 1309) << m.payload;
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
        const std::size_t now = LoggedRecords().size();
        return WaitUntil([&] { return LoggedRecords().size() >= now + count; }, WaitMs);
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
    fs::permissions(root_ / "password", fs::perms::owner_read | fs::perms::owner_write);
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
         // The file's password is the one used; the variable's leaves too.
         {{"KRX45D_MQTT_PASSWORD", "not-the-password"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prefix);
        fs::remove(log_);
        std::vector<std::string> arguments{"--mqtt", c.url, "--mqtt-node", Node};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        StartProgram(arguments, c.env);
        ASSERT_TRUE(WaitForStatus(c.prefix, "online")) << program_.Errors();
        const std::string proc = "/proc/" + std::to_string(program_.Pid());
        const std::string commandLine = FileText(proc + "/cmdline");
        EXPECT_NE(commandLine.find(c.url), std::string::npos);
        EXPECT_EQ(commandLine.find(MqttBroker::Password), std::string::npos);
        // Read once, the password leaves the environment.
        EXPECT_EQ(FileText(proc + "/environ").find(c.env.at("KRX45D_MQTT_PASSWORD")), std::string::npos);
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
        // Readings the digits cannot show (120, 5) keep it online: stale
        // only before the first reading.
        EXPECT_EQ(Statuses(c.prefix), (std::vector<std::string>{"stale", "online", "offline"}));
        EXPECT_TRUE(program_.ProgramErrors().empty()) << program_.Errors();
    }
    const std::string config = "homeassistant/sensor/bench_7_COM9/config";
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

// The broker restarted twice (it keeps what it holds on disk), frozen past
// the keep-alive, away at the start, or frozen while the user picks another
// port: every reading the log holds arrives exactly once and in order, each
// with its time and value (the meters answer ever other values), with no
// more than one line on standard error for each time the broker went and
// one for each time it came back. Frozen for 25 s stands for a longer
// freeze: past 15 s (one and a half keep-alives) the program has given up
// the connection and tries new ones the frozen broker takes into its
// backlog, which is all a longer one adds.
TEST_F(MqttTest, BrokerFaultsLoseNoReadingAndRepeatNone) {
    StartMeter("301,512,743,1009,288,655,1250,420,877,333,1111,560,999");
    ASSERT_TRUE(program_.StartMeter("COM3", {"--values", "1201,404,505,1302,606,707,808"}).Ready());
    const auto programSays = [&](const std::string& what, std::size_t count) {
        return WaitUntil(
            [&] {
                std::size_t found = 0;
                for (const std::string& line : program_.ProgramErrors())
                    found += line.find(what) != std::string::npos;
                return found >= count;
            },
            60000);
    };
    const struct {
        std::string name;
        bool absentAtStart;
        // With the window, whose port menu changes the port.
        bool window;
        std::function<void()> fault;
        // The port in use at the end.
        std::string port;
    } cases[] = {
        {"restarted twice", false, false,
         [&] {
             for (int round = 1; round <= 2; ++round) {
                 ASSERT_TRUE(LogGrowsBy(5));
                 broker_->Stop();
                 ASSERT_TRUE(programSays("connection lost", round)) << program_.Errors();
                 ASSERT_TRUE(LogGrowsBy(10));
                 ASSERT_TRUE(broker_->Start());
                 ASSERT_TRUE(programSays("connected again; 0 readings dropped", round)) << program_.Errors();
             }
         },
         "COM9"},
        {"frozen", false, false,
         [&] {
             ASSERT_TRUE(LogGrowsBy(5));
             broker_->Pause();
             ASSERT_TRUE(programSays("connection lost (no answer from the broker)", 1)) << program_.Errors();
             ASSERT_TRUE(LogGrowsBy(40));
             broker_->Resume();
             ASSERT_TRUE(programSays("connected again; 0 readings dropped", 1)) << program_.Errors();
         },
         "COM9"},
        {"away at the start", true, false,
         [&] {
             ASSERT_TRUE(programSays("Connection refused", 1)) << program_.Errors();
             ASSERT_TRUE(LogGrowsBy(10));
             ASSERT_TRUE(broker_->Start());
             ASSERT_TRUE(programSays(": connected", 1)) << program_.Errors();
         },
         "COM9"},
        // What COM9 handed over while the broker was frozen is still in
        // flight when the port changes.
        {"frozen at a port change", false, true,
         [&] {
             ASSERT_TRUE(LogGrowsBy(5));
             broker_->Pause();
             ASSERT_TRUE(LogGrowsBy(5));
             ASSERT_TRUE(e2e::ChoosePortRow(program_, 2));  // COM3
             ASSERT_TRUE(WaitUntil(
                 [&] {
                     const auto records = LoggedRecords();
                     return !records.empty() && records.back().ends_with(",COM3");
                 },
                 WaitMs));
             ASSERT_TRUE(LogGrowsBy(10));
             broker_->Resume();
         },
         "COM3"},
    };
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string prefix = "fault" + std::to_string(++run);
        fs::remove(log_);
        if (c.absentAtStart)
            broker_->Stop();
        const std::vector<std::string> mqtt{"--mqtt", PlainUrl(prefix), "--mqtt-node", Node};
        if (c.window) {
            ChildStart start;
            start.setEnvironment = {{"KRX45D_MQTT_PASSWORD", MqttBroker::Password}};
            std::vector<std::string> arguments{"--log", log_.string()};
            arguments.insert(arguments.end(), mqtt.begin(), mqtt.end());
            ASSERT_TRUE(program_.StartAndWaitForWindow(arguments, std::move(start)));
        } else {
            StartProgram(mqtt);
        }
        if (!c.absentAtStart) {
            ASSERT_TRUE(WaitForStatus(prefix, "online")) << program_.Errors();
        }
        c.fault();
        ASSERT_TRUE(WaitForStatus(prefix, "online", c.port)) << program_.Errors();
        ASSERT_TRUE(LogGrowsBy(5));
        ASSERT_EQ(EndProgram(SIGTERM), std::optional<int>(0));
        ASSERT_TRUE(WaitForStatus(prefix, "offline", c.port));
        const std::vector<std::string> logged = LoggedRecords();
        ASSERT_GE(logged.size(), 15u);
        EXPECT_EQ(PublishedRecords(prefix), logged);
    }
}

// Every mistake in the MQTT options ends the start with status 2 and one
// line, before the meter is asked anything; a password is never shown.
TEST_F(MqttTest, MqttMistakesEndTheStartWithOneLine) {
    StartMeter();
    const std::string url = PlainUrl("mistakes");
    const fs::path longPassword = root_ / "long-password";
    std::ofstream(longPassword) << std::string(5000, 'p') << "\n";
    const struct {
        std::string name;
        std::vector<std::string> arguments;
        std::string says;
    } cases[] = {
        {"missing CA file", {"--mqtt", url, "--mqtt-cafile", (root_ / "none.crt").string()}, "--mqtt-cafile"},
        {"CA file a folder", {"--mqtt", url, "--mqtt-cafile", root_.string()}, "--mqtt-cafile"},
        {"missing password file",
         {"--mqtt", url, "--mqtt-password-file", (root_ / "none").string()},
         "--mqtt-password-file"},
        {"endless password file", {"--mqtt", url, "--mqtt-password-file", "/dev/zero"}, "--mqtt-password-file"},
        {"long password line", {"--mqtt", url, "--mqtt-password-file", longPassword.string()}, "longer than"},
        {"password in the URL",
         {"--mqtt", "mqtt://meter:" + std::string(MqttBroker::Password) + "@127.0.0.1"},
         "KRX45D_MQTT_PASSWORD"},
        {"password with / in the URL",
         {"--mqtt", "mqtt://meter:pa/" + std::string(MqttBroker::Password) + "@127.0.0.1"},
         "KRX45D_MQTT_PASSWORD"},
        {"CA file without TLS", {"--mqtt", url, "--mqtt-cafile", broker_->CaFile().string()}, "mqtts://"},
        {"node without --mqtt", {"--mqtt-node", Node}, "need --mqtt"},
        {"discovery without --mqtt", {"--mqtt-discovery"}, "need --mqtt"},
        {"tab in the node", {"--mqtt", url, "--mqtt-node", "a\tb"}, "control characters"},
        {"invalid UTF-8 in the node", {"--mqtt", url, "--mqtt-node", "a\xff"}, "UTF-8"},
        {"broker's own prefix", {"--mqtt", PlainUrl("$SYS")}, "starts with $"},
        {"node too long for a topic", {"--mqtt", url, "--mqtt-node", std::string(65530, 'n')}, "65535 bytes"},
        {"empty discovery prefix", {"--mqtt", url, "--mqtt-discovery="}, "--mqtt-discovery"},
        {"log twice", {"--log", (root_ / "other.csv").string()}, "--log given twice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartProgram(c.arguments);
        EXPECT_EQ(program_.WaitForExit(WaitMs), std::optional<int>(2));
        const std::vector<std::string> lines = Lines(program_.Errors());
        ASSERT_EQ(lines.size(), 1u) << program_.Errors();
        EXPECT_NE(lines[0].find(c.says), std::string::npos) << lines[0];
        EXPECT_EQ(lines[0].find(MqttBroker::Password), std::string::npos) << lines[0];
        EXPECT_LT(lines[0].size(), 1000u);
    }
    EXPECT_EQ(meter_->Count("request"), 0);
}

// Two programs publishing under one node and port: the broker gives the
// session to the later one, and each says so once on standard error; the
// end of one leaves the status to the other, which goes on publishing.
TEST_F(MqttTest, ASecondProgramUnderTheSameTopicsIsReportedAndMarksNothingOffline) {
    StartMeter();
    StartProgram({"--mqtt", PlainUrl("twice"), "--mqtt-node", Node});
    ASSERT_TRUE(WaitForStatus("twice", "online")) << program_.Errors();
    WholeProgram second;
    ChildStart start;
    start.setEnvironment = {{"KRX45D_MQTT_PASSWORD", MqttBroker::Password}, {"DISPLAY", ":97"}};
    second.Start({"--no-window", "--mqtt", PlainUrl("twice"), "--mqtt-node", Node}, std::move(start));
    const auto saysTakenOver = [](const WholeProgram& program) {
        return WaitUntil(
            [&] {
                return program.Errors().find("another program publishes as twice/" + Node + "/COM9") !=
                       std::string::npos;
            },
            WaitMs);
    };
    EXPECT_TRUE(saysTakenOver(program_)) << program_.Errors();
    EXPECT_TRUE(saysTakenOver(second)) << second.Errors();
    ASSERT_EQ(second.EndWithSignal(SIGTERM, WaitMs), std::optional<int>(0));
    const std::size_t published = PublishedReadings("twice").size();
    ASSERT_TRUE(WaitUntil([&] { return PublishedReadings("twice").size() >= published + 3; }, 60000))
        << program_.Errors();
    ASSERT_EQ(EndProgram(SIGTERM), std::optional<int>(0));
    for (const std::string& status : Statuses("twice"))
        EXPECT_NE(status, "offline") << ::testing::PrintToString(Statuses("twice"));
    for (const WholeProgram* program : {&program_, &second}) {
        std::size_t said = 0;
        for (const std::string& line : Lines(program->Errors()))
            said += line.find("another program publishes as") != std::string::npos;
        EXPECT_EQ(said, 1u) << program->Errors();
    }
}

// A broker that froze while connected holds up the end no longer than the
// 2 s the documentation promises: what waits and "offline" are given up.
TEST_F(MqttTest, AFrozenBrokerHoldsUpTheEndAtMostTwoSeconds) {
    StartMeter();
    StartProgram({"--mqtt", PlainUrl("frozen-end"), "--mqtt-node", Node});
    ASSERT_TRUE(WaitForStatus("frozen-end", "online")) << program_.Errors();
    broker_->Pause();
    ASSERT_TRUE(LogGrowsBy(3));
    EXPECT_EQ(program_.EndWithSignal(SIGTERM, 2000), std::optional<int>(0));
    broker_->Resume();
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
        // Within the 2 s the documentation promises.
        EXPECT_EQ(program_.EndWithSignal(SIGTERM, 2000), std::optional<int>(0));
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
