// Publishing to an MQTT broker as the program sees it. The publisher, with
// libmosquitto and OpenSSL below it, lives in a module of its own that is
// loaded only when a broker is named: a run without one neither maps nor
// relocates those libraries, which cost a start-up 2 MB and several
// milliseconds.
#pragma once

#include <memory>
#include <string>

#include "publish/MqttTarget.h"

// What TReadingPublisher offers (see publish/ReadingPublisher.h), reached
// through the module.
class TPublisher {
public:
    virtual ~TPublisher() = default;
    virtual void Start(const std::string& port, unsigned staleMilliseconds) = 0;
    virtual void Publish(const std::string& time, int reading, const std::string& port, bool inRange) = 0;
    virtual void SetLive(bool live) = 0;
    virtual void UsePort(const std::string& port) = 0;
};

// Where the module lies from the program's folder: installed, in the
// package's private folder beside bin/; in the build tree, below the program.
inline constexpr const char* InstalledPublisherModule = "../lib/krx45d/modules/krx45d-mqtt.so";
inline constexpr const char* BuiltPublisherModule = "lib/krx45d/modules/krx45d-mqtt.so";
// The module's one entry: a new publisher to the target, whose fields it
// takes.
extern "C" TPublisher* MakeModulePublisher(TMqttTarget* target);

// Loads the module and makes a publisher to the target; null, with the
// reason, when the module cannot be loaded.
std::unique_ptr<TPublisher> LoadPublisher(TMqttTarget target, std::string& reason);
