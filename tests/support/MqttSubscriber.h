// mosquitto_sub as a child process of a test, taking every message the
// broker passes on (QoS 1, all topics) into a file, the topic and the
// payload of each on a line.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "MqttBroker.h"

struct MqttMessage {
    std::string topic;
    std::string payload;
};

class MqttSubscriber {
public:
    // Files in folder; with a client id, the broker keeps the subscriber's
    // session, so that it also gets what was published while it was away.
    // Ready once it got a message the test published itself.
    MqttSubscriber(const MqttBroker& broker, const std::filesystem::path& folder, const std::string& clientId = "");

    bool Ready() const { return ready_; }
    // What came so far, in order.
    std::vector<MqttMessage> Received() const;

private:
    std::filesystem::path received_;
    std::unique_ptr<ChildProcess> process_;
    bool ready_ = false;
};
