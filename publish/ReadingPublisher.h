// Publishes readings and the meter's status to an MQTT broker, off the
// caller's thread: the caller only queues (into the publisher's bounded queue,
// or libmosquitto's while connected), and a thread of the publisher's own
// connects, reconnects and sends. A broker that is away, slow or never
// answers costs the caller nothing.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "publish/MqttTarget.h"

struct mosquitto;

class TReadingPublisher {
public:
    // Readings wait in memory up to this many while the broker is away; then
    // the oldest are dropped and counted.
    static constexpr std::size_t MaxWaiting = 10000;

    explicit TReadingPublisher(TMqttTarget target);
    // Publishes "offline" when connected, after what is still waiting, and
    // waits for neither longer than a moment.
    ~TReadingPublisher();
    TReadingPublisher(const TReadingPublisher&) = delete;
    TReadingPublisher& operator=(const TReadingPublisher&) = delete;

    // Starts connecting, with the status and last will on this port's
    // topic. Readings queued before are kept.
    void Start(const std::string& port);
    // Queues one accepted reading, in tenths of a decibel, taken at time.
    void Publish(const std::string& time, int reading, const std::string& port);
    // "online" while the readout is live, "stale" once it is not.
    void SetLive(bool live);

private:
    struct Message {
        std::string topic;
        std::string payload;
    };

    void Run();
    bool CreateClient();
    void SendWhileRunning();
    void SendWaiting();
    void SendRemainder();
    bool SendRetained(const std::string& topic, const std::string& payload);
    void ReportDown(const std::string& what);
    std::string FailureText(int result) const;

    static void OnConnect(mosquitto* client, void* self, int code);
    static void OnDisconnect(mosquitto* client, void* self, int code);
    static void OnPublish(mosquitto* client, void* self, int mid);
    static void OnLog(mosquitto* client, void* self, int level, const char* text);

    const TMqttTarget target_;
    std::string port_;
    mosquitto* client_ = nullptr;
    std::thread thread_;

    // Keeps the order of the messages handed to libmosquitto from two threads.
    std::mutex sendMutex_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Message> waiting_;
    std::size_t dropped_ = 0;
    std::size_t unacknowledged_ = 0;
    bool live_ = false;
    bool statusDue_ = false;
    bool connected_ = false;
    bool everConnected_ = false;
    bool downReported_ = false;
    bool stopping_ = false;
    std::string lastError_;
};
