// The publisher's thread: it connects with backoff, sends what waits while
// the broker is there, and keeps it while the broker is away.
//
// While connected, the thread sleeps on a timer that the first reading after
// a send sets to HoldMilliseconds ahead, and not on the socket: the broker's
// acknowledgements are read when the thread wakes for the next readings, so
// that it wakes once for a few readings and their acknowledgements instead
// of twice for each reading. It watches the socket only when nothing is in
// flight (to notice a lost connection at once) or when readings wait for
// acknowledgements to make room.
#include "publish/ReadingPublisher.h"

#include <mosquitto.h>

#include <algorithm>
#include <cstring>

#include "platform/win32/LineFile.h"
#include "publish/MqttPayload.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int QualityOfService = 1;
constexpr int KeepAliveSeconds = 10;
// The longest the thread sleeps while nothing wakes it: libmosquitto wants
// its keep-alive looked after about once a second.
constexpr int LoopMilliseconds = 1000;
// How long one turn of libmosquitto's own loop waits for the socket while
// the thread waits for the broker's answers.
constexpr int AnswerLoopMilliseconds = 100;
// Messages handed to libmosquitto and not yet acknowledged; the rest wait in
// the publisher's own bounded queue.
constexpr std::size_t MaxUnacknowledged = 100;
constexpr std::chrono::seconds FirstRetry{1};
constexpr std::chrono::seconds LastRetry{30};
// A broker that accepts the connection and never answers is given up after this.
constexpr std::chrono::seconds AnswerTimeout{10};
// At the end, and when the port changes, what still waits gets this long
// to go out.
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

TReadingPublisher::TReadingPublisher(TMqttTarget target) : target_(std::move(target)) {
    if (target_.intervalSeconds > 0)
        intervals_.emplace(target_.intervalSeconds);
}

TReadingPublisher::~TReadingPublisher() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        wake_.WakeAfter(0);
    }
    if (thread_.joinable())
        thread_.join();
}

void TReadingPublisher::Start(const std::string& port) {
    port_ = port;
    {
        const std::lock_guard lock(mutex_);
        wantedPort_ = port;
    }
    thread_ = std::thread([this] { Run(); });
}

void TReadingPublisher::Publish(const std::string& time, int reading, const std::string& port) {
    const std::lock_guard lock(mutex_);
    wantedPort_ = port;
    if (!intervals_) {
        Queue({time, reading, port, {}});
        return;
    }
    std::vector<TIntervalMessage> ended;
    intervals_->Add(time, reading, port, ended);
    for (TIntervalMessage& message : ended)
        Queue({time, reading, std::move(message.port), std::move(message.payload)});
}

void TReadingPublisher::Queue(Reading reading) {
    if (waiting_.size() >= MaxWaiting) {
        waiting_.pop_front();
        ++dropped_;
    }
    waiting_.push_back(std::move(reading));
    WakeWithinHold();
}

void TReadingPublisher::QueueSilentIntervals() {
    if (!intervals_)
        return;
    const auto now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
    std::vector<TIntervalMessage> ended;
    intervals_->AddDue(now.count(), ended);
    for (TIntervalMessage& message : ended)
        Queue({{}, 0, std::move(message.port), std::move(message.payload)});
}

void TReadingPublisher::SetLive(bool live) {
    const std::lock_guard lock(mutex_);
    if (live == live_)
        return;
    live_ = live;
    statusDue_ = true;
    WakeWithinHold();
}

// No reading has come from the new port yet: "stale" until the first.
void TReadingPublisher::UsePort(const std::string& port) {
    const std::lock_guard lock(mutex_);
    if (port == wantedPort_)
        return;
    wantedPort_ = port;
    live_ = false;
    statusDue_ = true;
    WakeWithinHold();
}

bool TReadingPublisher::Stopping() {
    const std::lock_guard lock(mutex_);
    return stopping_;
}

void TReadingPublisher::WakeWithinHold() {
    if (wakeSet_)
        return;
    wakeSet_ = true;
    wake_.WakeAfter(HoldMilliseconds);
}

void TReadingPublisher::Run() {
    InitialiseLibrary();
    if (CreateClient())
        SendWhileRunning();
    else
        while (!Stopping())
            wake_.Sleep(-1, false, false, LoopMilliseconds);
    if (client_) {
        SendRemainder();
        if (mosquitto_disconnect(client_) == MOSQ_ERR_SUCCESS)
            mosquitto_loop(client_, LoopMilliseconds, 1);
        mosquitto_destroy(client_);
    }
}

// Sets the client up; false, reported, when it cannot be.
bool TReadingPublisher::CreateClient() {
    if (std::string reason; !wake_.Usable(reason)) {
        ReportDown("cannot start: " + reason);
        return false;
    }
    client_ = mosquitto_new(nullptr, true, this);
    if (!client_) {
        ReportDown(std::string("cannot start: ") + std::strerror(errno));
        return false;
    }
    int result = MOSQ_ERR_SUCCESS;
    if (!target_.user.empty())
        result = mosquitto_username_pw_set(client_, target_.user.c_str(),
                                           target_.password.empty() ? nullptr : target_.password.c_str());
    if (result == MOSQ_ERR_SUCCESS && target_.tls) {
        if (target_.caFile.empty())
            result = mosquitto_int_option(client_, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        else
            result = mosquitto_tls_set(client_, target_.caFile.c_str(), nullptr, nullptr, nullptr, nullptr);
    }
    if (result != MOSQ_ERR_SUCCESS || !SetWill()) {
        ReportDown(std::string("cannot start: ") + mosquitto_strerror(result));
        return false;
    }
    // Only this thread calls libmosquitto, so it is left unthreaded: a
    // message handed over is written at once.
    mosquitto_connect_callback_set(client_, OnConnect);
    mosquitto_disconnect_callback_set(client_, OnDisconnect);
    mosquitto_publish_callback_set(client_, OnPublish);
    mosquitto_log_callback_set(client_, OnLog);
    return true;
}

// The last will, "offline" on the status topic of the port in use; the
// broker takes it with the next connection.
bool TReadingPublisher::SetWill() {
    return mosquitto_will_set(client_, StatusTopic(target_, port_).c_str(), static_cast<int>(std::strlen(Offline)),
                              Offline, QualityOfService, true) == MOSQ_ERR_SUCCESS;
}

void TReadingPublisher::SendWhileRunning() {
    std::chrono::seconds retry = FirstRetry;
    bool socketOpen = false;
    bool firstAttempt = true;
    Clock::time_point attemptStart;
    const auto waitToRetry = [&] {
        const auto end = Clock::now() + retry;
        for (auto now = Clock::now(); now < end && !Stopping(); now = Clock::now())
            wake_.Sleep(-1, false, false,
                        static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(end - now).count()));
        retry = std::min(retry * 2, LastRetry);
    };
    while (!Stopping()) {
        if (!socketOpen) {
            // Before connecting, a new port needs only the will moved.
            {
                const std::lock_guard lock(mutex_);
                port_ = wantedPort_;
            }
            lastError_.clear();
            int result = SetWill() ? MOSQ_ERR_SUCCESS : MOSQ_ERR_NOMEM;
            if (result == MOSQ_ERR_SUCCESS)
                result = firstAttempt
                             ? mosquitto_connect_async(client_, target_.host.c_str(), target_.port, KeepAliveSeconds)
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
        if (connected_) {
            retry = FirstRetry;
            switch (ServeConnection()) {
            case TServeEnd::seStopping: return;
            case TServeEnd::sePortMoved: socketOpen = false; break;
            case TServeEnd::seLost:
                socketOpen = false;
                waitToRetry();
                break;
            }
            continue;
        }
        // Until the broker answers, libmosquitto's own loop drives the
        // connection and its TLS handshake.
        const int result = mosquitto_loop(client_, LoopMilliseconds, 1);
        if (result != MOSQ_ERR_SUCCESS) {
            socketOpen = false;
            ReportDown("cannot connect: " + FailureText(result));
            waitToRetry();
        } else if (!connected_ && Clock::now() - attemptStart > AnswerTimeout) {
            mosquitto_disconnect(client_);
            socketOpen = false;
            ReportDown("cannot connect: no answer from the broker");
            waitToRetry();
        }
    }
}

// Sends while connected: reads what the broker sent, sends what waits, and
// sleeps until readings are due, the socket needs looking after or the
// publisher stops.
TReadingPublisher::TServeEnd TReadingPublisher::ServeConnection() {
    for (;;) {
        std::string wantedPort;
        {
            const std::lock_guard lock(mutex_);
            if (stopping_)
                return TServeEnd::seStopping;
            wantedPort = wantedPort_;
        }
        int result = mosquitto_loop_read(client_, 1);
        if (result == MOSQ_ERR_SUCCESS)
            result = mosquitto_loop_misc(client_);
        if (result != MOSQ_ERR_SUCCESS || !connected_) {
            ConnectionLost(result);
            return TServeEnd::seLost;
        }
        if (wantedPort != port_)
            return MoveToPort(wantedPort) ? TServeEnd::sePortMoved : TServeEnd::seLost;
        SendWaiting();
        if (mosquitto_want_write(client_))
            result = mosquitto_loop_write(client_, 1);
        if (result != MOSQ_ERR_SUCCESS || !connected_) {
            ConnectionLost(result);
            return TServeEnd::seLost;
        }
        bool backlog;
        {
            const std::lock_guard lock(mutex_);
            backlog = !waiting_.empty() || statusDue_;
        }
        wake_.Sleep(mosquitto_socket(client_), backlog || unacknowledged_ == 0, mosquitto_want_write(client_),
                    LoopMilliseconds);
    }
}

// Hands libmosquitto the status when it changed and then the waiting
// readings in order, as many as the window of unacknowledged messages
// allows; unthreaded, libmosquitto writes each at once.
void TReadingPublisher::SendWaiting() {
    bool statusDue;
    bool live;
    {
        const std::lock_guard lock(mutex_);
        QueueSilentIntervals();
        wakeSet_ = false;
        statusDue = statusDue_;
        live = live_;
        statusDue_ = false;
    }
    if (statusDue && !SendRetained(StatusTopic(target_, port_), live ? Online : Stale)) {
        const std::lock_guard lock(mutex_);
        statusDue_ = true;
        return;
    }
    while (unacknowledged_ < MaxUnacknowledged) {
        Reading reading;
        {
            const std::lock_guard lock(mutex_);
            if (waiting_.empty())
                return;
            reading = std::move(waiting_.front());
            waiting_.pop_front();
        }
        if (reading.port != readingTopicPort_) {
            readingTopicPort_ = reading.port;
            readingTopic_ = ReadingTopic(target_, reading.port);
        }
        const std::string payload = reading.intervalPayload.empty()
                                        ? ReadingPayload(reading.time, reading.reading, reading.port)
                                        : reading.intervalPayload;
        // Once libmosquitto took it, a message with QoS 1 is its to send again
        // after a reconnect.
        const int result = mosquitto_publish(client_, nullptr, readingTopic_.c_str(), static_cast<int>(payload.size()),
                                             payload.data(), QualityOfService, false);
        if (result != MOSQ_ERR_SUCCESS && result != MOSQ_ERR_NO_CONN) {
            const std::lock_guard lock(mutex_);
            waiting_.push_front(std::move(reading));
            return;
        }
        ++unacknowledged_;
    }
}

bool TReadingPublisher::SendRetained(const std::string& topic, const std::string& payload) {
    if (mosquitto_publish(client_, nullptr, topic.c_str(), static_cast<int>(payload.size()), payload.data(),
                          QualityOfService, true) != MOSQ_ERR_SUCCESS)
        return false;
    ++unacknowledged_;
    return true;
}

// Until everything handed to libmosquitto is acknowledged, the connection
// goes or the time is up.
void TReadingPublisher::AwaitAcknowledgements(Clock::time_point end) {
    while (connected_ && unacknowledged_ > 0 && Clock::now() < end)
        if (mosquitto_loop(client_, AnswerLoopMilliseconds, 1) != MOSQ_ERR_SUCCESS)
            return;
}

// The old port's status goes "offline" after the readings handed over so
// far, then a clean disconnect (the broker drops the will) and a new
// connection with the will on the new port's topic, where OnConnect puts the
// status. The broker handles what came before the disconnect in order, so
// waiting for its acknowledgements only keeps the readings in flight from
// being sent twice. True when the connection was ended cleanly.
bool TReadingPublisher::MoveToPort(const std::string& port) {
    SendWaiting();
    if (!SendRetained(StatusTopic(target_, port_), Offline)) {
        ConnectionLost(MOSQ_ERR_CONN_LOST);
        return false;
    }
    AwaitAcknowledgements(Clock::now() + EndTimeout);
    if (!connected_)
        return false;
    connected_ = false;
    if (mosquitto_disconnect(client_) == MOSQ_ERR_SUCCESS)
        mosquitto_loop(client_, AnswerLoopMilliseconds, 1);
    port_ = port;
    return true;
}

// At the end, while connected: what waits goes out, then "offline", each
// acknowledged or the time up.
void TReadingPublisher::SendRemainder() {
    const auto end = Clock::now() + EndTimeout;
    const auto waitingEmpty = [this] {
        const std::lock_guard lock(mutex_);
        return waiting_.empty();
    };
    while (connected_ && (!waitingEmpty() || unacknowledged_ > 0) && Clock::now() < end) {
        SendWaiting();
        if (mosquitto_loop(client_, LoopMilliseconds, 1) != MOSQ_ERR_SUCCESS)
            return;
    }
    if (!connected_ || !SendRetained(StatusTopic(target_, port_), Offline))
        return;
    AwaitAcknowledgements(end);
}

void TReadingPublisher::ConnectionLost(int result) {
    if (!connected_)
        return;
    connected_ = false;
    ReportDown("connection lost (" + FailureText(result) + "); readings wait in memory, up to " +
               std::to_string(MaxWaiting));
}

// One line per streak of failures.
void TReadingPublisher::ReportDown(const std::string& what) {
    if (downReported_)
        return;
    downReported_ = true;
    WriteStandardError("krx45d: MQTT broker " + BrokerName(target_) + ": " + what + "; retrying\n");
}

void TReadingPublisher::OnConnect(mosquitto*, void* self, int code) {
    auto& publisher = *static_cast<TReadingPublisher*>(self);
    if (code != 0) {
        publisher.ReportDown(RefusalText(code));
        return;
    }
    std::size_t dropped;
    {
        const std::lock_guard lock(publisher.mutex_);
        publisher.statusDue_ = true;
        dropped = publisher.dropped_;
        publisher.dropped_ = 0;
    }
    publisher.connected_ = true;
    if (publisher.downReported_)
        WriteStandardError(
            "krx45d: MQTT broker " + BrokerName(publisher.target_) + ": connected" +
            (publisher.everConnected_ ? " again; " + std::to_string(dropped) + " readings dropped meanwhile" : "") +
            "\n");
    publisher.downReported_ = false;
    publisher.everConnected_ = true;
    if (publisher.target_.discovery)
        publisher.SendRetained(DiscoveryTopic(publisher.target_, publisher.port_),
                               DiscoveryPayload(publisher.target_, publisher.port_));
}

void TReadingPublisher::OnDisconnect(mosquitto*, void* self, int code) {
    auto& publisher = *static_cast<TReadingPublisher*>(self);
    if (code != 0)
        publisher.ConnectionLost(code);
    publisher.connected_ = false;
}

void TReadingPublisher::OnPublish(mosquitto*, void* self, int) {
    auto& publisher = *static_cast<TReadingPublisher*>(self);
    if (publisher.unacknowledged_ > 0)
        --publisher.unacknowledged_;
}

void TReadingPublisher::OnLog(mosquitto*, void* self, int level, const char* text) {
    if (level == MOSQ_LOG_ERR && text)
        static_cast<TReadingPublisher*>(self)->lastError_ = text;
}
