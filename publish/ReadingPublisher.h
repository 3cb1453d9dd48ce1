// Publishes readings and the meter's status to an MQTT broker, off the
// caller's thread: the caller only queues, into the publisher's bounded
// queue, and a thread of the publisher's own connects, reconnects and sends.
// A broker that is away, slow or never answers costs the caller nothing.
//
// A reading is held up to HoldMilliseconds before it goes out, so that the
// thread wakes once for all that came meanwhile instead of once for each
// reading and once more for each acknowledgement; each reading is still a
// message of its own, in order.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/win32/WakeTimer.h"
#include "publish/IntervalLevels.h"
#include "publish/MqttTarget.h"

struct mosquitto;

class TReadingPublisher {
public:
    // Readings wait in memory up to this many while the broker is away; then
    // the oldest are dropped and counted.
    static constexpr std::size_t MaxWaiting = 10000;
    // The longest a reading, or a change of the status or the port, waits
    // while the broker is there.
    static constexpr unsigned HoldMilliseconds = 250;

    explicit TReadingPublisher(TMqttTarget target);
    // Publishes "offline" when connected, after what is still waiting, and
    // waits for neither longer than a moment.
    ~TReadingPublisher();
    TReadingPublisher(const TReadingPublisher&) = delete;
    TReadingPublisher& operator=(const TReadingPublisher&) = delete;

    // Starts connecting, with the status and last will on this port's
    // topic. Readings queued before are kept.
    void Start(const std::string& port);
    // Queues one accepted reading, in tenths of a decibel, taken at time on
    // the port; a port other than the one in use is followed as by UsePort.
    void Publish(const std::string& time, int reading, const std::string& port);
    // "online" while the readout is live, "stale" once it is not.
    void SetLive(bool live);
    // The port polled from now on: the old port's status becomes "offline",
    // and the status and last will move to the new port's topic.
    void UsePort(const std::string& port);

private:
    struct Reading {
        std::string time;
        int reading;
        std::string port;
        // Per interval: the interval's message, sent instead.
        std::string intervalPayload;
    };

    // How a stretch of being connected ended.
    enum class TServeEnd { seStopping, seLost, sePortMoved };

    void Run();
    bool CreateClient();
    bool SetWill();
    void SendWhileRunning();
    TServeEnd ServeConnection();
    void SendWaiting();
    void SendRemainder();
    bool MoveToPort(const std::string& port);
    void AwaitAcknowledgements(std::chrono::steady_clock::time_point end);
    bool SendRetained(const std::string& topic, const std::string& payload);
    void ConnectionLost(int result);
    void ReportDown(const std::string& what);
    std::string FailureText(int result) const;
    // Whether the owner is ending the publisher; takes mutex_.
    bool Stopping();
    // Sets the timer unless it is set already; with mutex_ held.
    void WakeWithinHold();
    // Queues a message, dropping the oldest when full; with mutex_ held.
    void Queue(Reading reading);
    // Per interval: queues the intervals a silent meter ended; with mutex_ held.
    void QueueSilentIntervals();

    static void OnConnect(mosquitto* client, void* self, int code);
    static void OnDisconnect(mosquitto* client, void* self, int code);
    static void OnPublish(mosquitto* client, void* self, int mid);
    static void OnLog(mosquitto* client, void* self, int level, const char* text);

    const TMqttTarget target_;
    TWakeTimer wake_;
    std::thread thread_;

    // The caller's side, shared with the thread.
    std::mutex mutex_;
    std::deque<Reading> waiting_;
    // With --mqtt-every: the levels per interval, sent instead of each reading.
    std::optional<TIntervalLevels> intervals_;
    std::size_t dropped_ = 0;
    std::string wantedPort_;
    bool live_ = false;
    bool statusDue_ = false;
    bool wakeSet_ = false;
    bool stopping_ = false;

    // The thread's alone: libmosquitto and its callbacks run there only.
    mosquitto* client_ = nullptr;
    std::string port_;
    std::string readingTopicPort_;
    std::string readingTopic_;
    std::size_t unacknowledged_ = 0;
    bool connected_ = false;
    bool everConnected_ = false;
    bool downReported_ = false;
    std::string lastError_;
};
