/*
 * Starts mosquitto_sub with its output going to a file, then publishes a test message until that
 * file shows it. Received parses the same file anew at each call, so it reflects what has been
 * written by then.
 */
#include "MqttSubscriber.h"

#include <chrono>
#include <thread>

#include "Polling.h"
#include "TextFile.h"

namespace {

// Only a fault waits that long for a broker on this machine.
constexpr int ReadyWithinMs = 20000;

}  // namespace

MqttSubscriber::MqttSubscriber(const MqttBroker& broker, const std::filesystem::path& folder,
                               const std::string& clientId)
    : received_(folder / "received") {
    const std::string port = std::to_string(broker.Port());
    ChildStart start;
    start.command = {"mosquitto_sub",  "-h", "127.0.0.1",         "-p", port, "-u",
                     MqttBroker::User, "-P", MqttBroker::Password};
    // -c asks the broker to keep the session, which it can only find again under a fixed client
    // id.
    if (!clientId.empty())
        start.command.insert(start.command.end(), {"-i", clientId, "-c"});
    start.command.insert(start.command.end(), {"-q", "1", "-v", "-t", "#"});
    start.standardOutput = received_;
    start.standardError = folder / "subscriber.err";
    process_ = std::make_unique<ChildProcess>(start);
    ready_ = WaitUntil(
        [&] {
            // Published again at each check, because a message sent before the subscription stands
            // is lost. Received may therefore list test/ready more than once.
            RunToEnd({"mosquitto_pub", "-h", "127.0.0.1", "-p", port, "-u", MqttBroker::User, "-P",
                      MqttBroker::Password, "-t", "test/ready", "-m", "ready"});
            return FileText(received_).find("test/ready ready") != std::string::npos;
        },
        ReadyWithinMs, [] { std::this_thread::sleep_for(std::chrono::milliseconds(200)); });
}

std::vector<MqttMessage> MqttSubscriber::Received() const {
    std::vector<MqttMessage> messages;
    for (const std::string& line : Lines(FileText(received_))) {
        // The first space parts topic from payload: "test/ready ready" gives "test/ready" and
        // "ready". A line without a space is all topic, with an empty payload.
        const std::size_t space = line.find(' ');
        messages.push_back({line.substr(0, space), space == std::string::npos ? "" : line.substr(space + 1)});
    }
    return messages;
}
