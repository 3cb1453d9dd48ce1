// Publishes readings and the meter's status to an MQTT broker, off the
// caller's thread: the caller only queues, into the publisher's bounded
// queue, and a thread of the publisher's own connects, reconnects and sends.
// A broker that is away, slow or never answers costs the caller nothing.
//
// A reading is held up to HoldMilliseconds before it goes out, so that the
// thread wakes once for all that came meanwhile instead of once for each
// reading and once more for each acknowledgement; each reading is still a
// message of its own, in order.
//
// Each reading reaches the broker once: QoS 2 in a session the broker keeps
// across a lost connection and its own restart, under a client id of the
// meter's own (prefix, node and port), so that a second program publishing
// the same topics takes the session over. Each run marks its status
// messages with a token of its own (an MQTT 5 user property) and watches the
// status topic: a status with another token is another program, reported
// once; neither then marks the other offline.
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
// libmosquitto's MQTT 5 property list, under the name its header gives it.
typedef struct mqtt5__property mosquitto_property;  // NOLINT: the library's names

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
    // topic. Readings queued before are kept. A meter is stale after
    // staleMilliseconds without a reading; the discovery says so.
    void Start(const std::string& port, unsigned staleMilliseconds);
    // Queues one accepted reading, in tenths of a decibel, taken at time on
    // the port, and whether the meter's range holds it; a port other than
    // the one in use is followed as by UsePort.
    void Publish(const std::string& time, int reading, const std::string& port, bool inRange);
    // "online" while the meter answers with readings, "stale" once none
    // came for the stale time.
    void SetLive(bool live);
    // The port polled from now on: the old port's status becomes "offline",
    // and the status and last will move to the new port's topic.
    void UsePort(const std::string& port);

private:
    struct Reading {
        std::string time;
        int reading;
        std::string port;
        bool inRange;
        // Per interval: the interval's message, sent instead.
        std::string intervalPayload;
    };

    // How a stretch of being connected ended.
    enum class TServeEnd { seStopping, seLost, sePortMoved, seSessionCleared };

    void Run();
    bool CreateClient(const std::string& port);
    void DestroyClient();
    bool SetWill();
    void SendWhileRunning();
    bool OpenConnection();
    bool AwaitAnswer();
    void WaitToRetry();
    TServeEnd ServeConnection();
    bool SendDue();
    void SendWaiting();
    void SendReadings();
    void SendRemainder();
    bool LeavePort();
    void AwaitAcknowledgements(std::chrono::steady_clock::time_point end);
    bool HandOver(const std::string& topic, const std::string& payload, bool retain,
                  const mosquitto_property* properties = nullptr);
    bool HandOverStatus(const char* status);
    void Disconnect(bool endSession, bool willUnlessAcknowledged);
    void ConnectionLost(int result);
    void AnotherProgramSeen();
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

    static void OnConnect(mosquitto* client, void* self, int code, int flags, const mosquitto_property* properties);
    static void OnDisconnect(mosquitto* client, void* self, int code);
    static void OnPublish(mosquitto* client, void* self, int mid);
    static void OnMessage(mosquitto* client, void* self, const struct mosquitto_message* message,
                          const mosquitto_property* properties);
    static void OnLog(mosquitto* client, void* self, int level, const char* text);

    const TMqttTarget target_;
    // This run's mark on its status messages.
    const std::string instance_;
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
    unsigned staleMilliseconds_ = 0;
    bool wakeSet_ = false;
    bool stopping_ = false;

    // The thread's alone: libmosquitto and its callbacks run there only.
    mosquitto* client_ = nullptr;
    // The port the client's id and will are for.
    std::string port_;
    // The client has not connected yet: its first connection sets the
    // session up, the later ones take it on.
    bool firstConnection_ = true;
    bool sessionLeftOver_ = false;
    bool discoveryDue_ = false;
    // The old port's "offline" is handed over; the move waits for the
    // broker's acknowledgements.
    bool leavingPort_ = false;
    std::chrono::seconds retry_{1};
    std::string readingTopicPort_;
    std::string readingTopic_;
    std::size_t unacknowledged_ = 0;
    bool connected_ = false;
    bool everConnected_ = false;
    bool downReported_ = false;
    // Another program publishes under the same topics: said once; the
    // lost connections that follow are not, and the end leaves the status
    // to it.
    bool anotherProgram_ = false;
    std::string lastError_;
};
