// The publisher's thread: it connects with backoff, sends what waits while
// the broker is there, and keeps it while the broker is away.
#include "publish/ReadingPublisher.h"

#include <mosquitto.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/win32/LineFile.h"
#include "publish/MqttPayload.h"

namespace {

constexpr int QualityOfService = 1;
constexpr int KeepAliveSeconds = 10;
// How long one turn of the network loop waits for the socket when nothing
// happens; a message handed to libmosquitto wakes it at once.
constexpr int LoopMilliseconds = 1000;
// Messages handed to libmosquitto and not yet acknowledged; the rest wait in
// the publisher's own bounded queue.
constexpr std::size_t MaxUnacknowledged = 100;
constexpr std::chrono::seconds FirstRetry{1};
constexpr std::chrono::seconds LastRetry{30};
// A broker that accepts the connection and never answers is given up after this.
constexpr std::chrono::seconds AnswerTimeout{10};
// At the end, what still waits gets this long to go out.
constexpr std::chrono::seconds EndTimeout{2};

const char Online[] = "online";
const char Stale[] = "stale";
const char Offline[] = "offline";

void InitialiseLibrary() {
    static const int result = mosquitto_lib_init();
    if (result != MOSQ_ERR_SUCCESS)
        WriteStandardError(std::string("krx45d: MQTT: ") + mosquitto_strerror(result) + "\n");
}

std::string RefusalText(int code) {
    switch (code) {
    case 4: return "login refused: bad user name or password";
    case 5: return "login refused: not authorised";
    default: return std::string("refused: ") + mosquitto_connack_string(code);
    }
}

}  // namespace

// libmosquitto tells why TLS failed only in its log, and has no text for a
// broker that never answered.
std::string TReadingPublisher::FailureText(int result) const {
    if (result == MOSQ_ERR_KEEPALIVE)
        return "no answer from the broker";
    if (!lastError_.empty())
        return lastError_;
    return mosquitto_strerror(result);
}

TReadingPublisher::TReadingPublisher(TMqttTarget target) : target_(std::move(target)) {}

TReadingPublisher::~TReadingPublisher() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void TReadingPublisher::Start(const std::string& port) {
    port_ = port;
    thread_ = std::thread([this] { Run(); });
}

void TReadingPublisher::Publish(const std::string& time, int reading, const std::string& port) {
    Message message{ReadingTopic(target_, port), ReadingPayload(time, reading, port)};
    {
        const std::lock_guard lock(mutex_);
        if (waiting_.size() >= MaxWaiting) {
            waiting_.pop_front();
            ++dropped_;
        }
        waiting_.push_back(std::move(message));
    }
    SendWaiting();
}

void TReadingPublisher::SetLive(bool live) {
    {
        const std::lock_guard lock(mutex_);
        if (live == live_)
            return;
        live_ = live;
        statusDue_ = true;
    }
    SendWaiting();
}

void TReadingPublisher::Run() {
    InitialiseLibrary();
    if (CreateClient())
        SendWhileRunning();
    else {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return stopping_; });
    }
    if (client_) {
        SendRemainder();
        if (mosquitto_disconnect(client_) == MOSQ_ERR_SUCCESS)
            mosquitto_loop(client_, LoopMilliseconds, 1);
        mosquitto_destroy(client_);
    }
}

// Sets the client up; false, reported, when it cannot be.
bool TReadingPublisher::CreateClient() {
    client_ = mosquitto_new(nullptr, true, this);
    if (!client_) {
        ReportDown(std::string("cannot start: ") + std::strerror(errno));
        return false;
    }
    const std::string statusTopic = StatusTopic(target_, port_);
    int result = MOSQ_ERR_SUCCESS;
    if (!target_.user.empty())
        result = mosquitto_username_pw_set(client_, target_.user.c_str(),
                                           target_.password.empty() ? nullptr : target_.password.c_str());
    if (result == MOSQ_ERR_SUCCESS)
        result = mosquitto_will_set(client_, statusTopic.c_str(), static_cast<int>(std::strlen(Offline)), Offline,
                                    QualityOfService, true);
    if (result == MOSQ_ERR_SUCCESS && target_.tls) {
        if (target_.caFile.empty())
            result = mosquitto_int_option(client_, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        else
            result = mosquitto_tls_set(client_, target_.caFile.c_str(), nullptr, nullptr, nullptr, nullptr);
    }
    // Readings are handed over from the caller's thread while this thread runs
    // the network loop.
    if (result == MOSQ_ERR_SUCCESS)
        result = mosquitto_threaded_set(client_, true);
    if (result != MOSQ_ERR_SUCCESS) {
        ReportDown(std::string("cannot start: ") + mosquitto_strerror(result));
        return false;
    }
    mosquitto_connect_callback_set(client_, OnConnect);
    mosquitto_disconnect_callback_set(client_, OnDisconnect);
    mosquitto_publish_callback_set(client_, OnPublish);
    mosquitto_log_callback_set(client_, OnLog);
    return true;
}

void TReadingPublisher::SendWhileRunning() {
    using Clock = std::chrono::steady_clock;
    std::chrono::seconds retry = FirstRetry;
    bool socketOpen = false;
    bool firstAttempt = true;
    Clock::time_point attemptStart;
    const auto waitToRetry = [&] {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, retry, [this] { return stopping_; });
        retry = std::min(retry * 2, LastRetry);
    };
    for (;;) {
        {
            const std::lock_guard lock(mutex_);
            if (stopping_)
                return;
        }
        if (!socketOpen) {
            lastError_.clear();
            const int result =
                firstAttempt ? mosquitto_connect_async(client_, target_.host.c_str(), target_.port, KeepAliveSeconds)
                             : mosquitto_reconnect_async(client_);
            firstAttempt = false;
            if (result != MOSQ_ERR_SUCCESS) {
                ReportDown("cannot connect: " + FailureText(result));
                waitToRetry();
                continue;
            }
            socketOpen = true;
            attemptStart = Clock::now();
        }
        const int result = mosquitto_loop(client_, LoopMilliseconds, 1);
        bool connected;
        {
            const std::lock_guard lock(mutex_);
            connected = connected_;
        }
        if (result != MOSQ_ERR_SUCCESS) {
            socketOpen = false;
            ReportDown("cannot connect: " + FailureText(result));
            waitToRetry();
        } else if (!connected && Clock::now() - attemptStart > AnswerTimeout) {
            mosquitto_disconnect(client_);
            socketOpen = false;
            ReportDown("cannot connect: no answer from the broker");
            waitToRetry();
        } else if (connected) {
            retry = FirstRetry;
            SendWaiting();
        }
    }
}

// While connected, hands libmosquitto the status when it changed and then the
// waiting readings in order, as many as the window of unacknowledged messages
// allows. libmosquitto only queues them and wakes its loop, which sends them:
// the caller's thread does no network work.
void TReadingPublisher::SendWaiting() {
    const std::lock_guard sending(sendMutex_);
    bool statusDue;
    bool live;
    {
        const std::lock_guard lock(mutex_);
        if (!connected_)
            return;
        statusDue = statusDue_;
        live = live_;
        statusDue_ = false;
    }
    if (statusDue && !SendRetained(StatusTopic(target_, port_), live ? Online : Stale)) {
        const std::lock_guard lock(mutex_);
        statusDue_ = true;
        return;
    }
    for (;;) {
        Message message;
        {
            const std::lock_guard lock(mutex_);
            if (waiting_.empty() || unacknowledged_ >= MaxUnacknowledged)
                return;
            message = std::move(waiting_.front());
            waiting_.pop_front();
            ++unacknowledged_;
        }
        // Once libmosquitto took it, a message with QoS 1 is its to send again
        // after a reconnect.
        const int result =
            mosquitto_publish(client_, nullptr, message.topic.c_str(), static_cast<int>(message.payload.size()),
                              message.payload.data(), QualityOfService, false);
        if (result != MOSQ_ERR_SUCCESS && result != MOSQ_ERR_NO_CONN) {
            const std::lock_guard lock(mutex_);
            --unacknowledged_;
            waiting_.push_front(std::move(message));
            return;
        }
    }
}

bool TReadingPublisher::SendRetained(const std::string& topic, const std::string& payload) {
    if (mosquitto_publish(client_, nullptr, topic.c_str(), static_cast<int>(payload.size()), payload.data(),
                          QualityOfService, true) != MOSQ_ERR_SUCCESS)
        return false;
    const std::lock_guard lock(mutex_);
    ++unacknowledged_;
    return true;
}

// At the end, while connected: what waits goes out, then "offline", each
// acknowledged or the time up.
void TReadingPublisher::SendRemainder() {
    const auto end = std::chrono::steady_clock::now() + EndTimeout;
    const auto connected = [this] {
        const std::lock_guard lock(mutex_);
        return connected_;
    };
    const auto allAcknowledged = [this] {
        const std::lock_guard lock(mutex_);
        return waiting_.empty() && unacknowledged_ == 0;
    };
    while (connected() && !allAcknowledged() && std::chrono::steady_clock::now() < end) {
        SendWaiting();
        if (mosquitto_loop(client_, LoopMilliseconds, 1) != MOSQ_ERR_SUCCESS)
            return;
    }
    if (!connected() || !SendRetained(StatusTopic(target_, port_), Offline))
        return;
    while (connected() && !allAcknowledged() && std::chrono::steady_clock::now() < end)
        if (mosquitto_loop(client_, LoopMilliseconds, 1) != MOSQ_ERR_SUCCESS)
            return;
}

// One line per streak of failures.
void TReadingPublisher::ReportDown(const std::string& what) {
    {
        const std::lock_guard lock(mutex_);
        if (downReported_)
            return;
        downReported_ = true;
    }
    WriteStandardError("krx45d: MQTT broker " + BrokerName(target_) + ": " + what + "; retrying\n");
}

void TReadingPublisher::OnConnect(mosquitto*, void* self, int code) {
    auto& publisher = *static_cast<TReadingPublisher*>(self);
    if (code != 0) {
        publisher.ReportDown(RefusalText(code));
        return;
    }
    std::size_t dropped;
    bool wasDown;
    bool again;
    {
        const std::lock_guard lock(publisher.mutex_);
        publisher.connected_ = true;
        publisher.statusDue_ = true;
        wasDown = publisher.downReported_;
        again = publisher.everConnected_;
        dropped = publisher.dropped_;
        publisher.downReported_ = false;
        publisher.everConnected_ = true;
        publisher.dropped_ = 0;
    }
    if (wasDown)
        WriteStandardError("krx45d: MQTT broker " + BrokerName(publisher.target_) + ": connected" +
                           (again ? " again; " + std::to_string(dropped) + " readings dropped meanwhile" : "") + "\n");
    if (publisher.target_.discovery)
        publisher.SendRetained(DiscoveryTopic(publisher.target_, publisher.port_),
                               DiscoveryPayload(publisher.target_, publisher.port_));
}

void TReadingPublisher::OnDisconnect(mosquitto*, void* self, int code) {
    auto& publisher = *static_cast<TReadingPublisher*>(self);
    bool wasConnected;
    {
        const std::lock_guard lock(publisher.mutex_);
        wasConnected = publisher.connected_;
        publisher.connected_ = false;
    }
    if (wasConnected && code != 0)
        publisher.ReportDown("connection lost (" + publisher.FailureText(code) + "); readings wait in memory, up to " +
                             std::to_string(MaxWaiting));
}

void TReadingPublisher::OnPublish(mosquitto*, void* self, int) {
    auto& publisher = *static_cast<TReadingPublisher*>(self);
    const std::lock_guard lock(publisher.mutex_);
    if (publisher.unacknowledged_ > 0)
        --publisher.unacknowledged_;
}

void TReadingPublisher::OnLog(mosquitto*, void* self, int level, const char* text) {
    if (level == MOSQ_LOG_ERR && text)
        static_cast<TReadingPublisher*>(self)->lastError_ = text;
}
