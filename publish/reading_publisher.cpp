// The publisher's thread: it connects with backoff, sends what waits while
// the broker is there, and keeps it while the broker is away.
//
// While connected, the thread sleeps on a timer that the first reading after
// a send sets to HoldMilliseconds ahead, and not on the socket: the broker's
// acknowledgements are read when the thread wakes for the next readings, so
// that it wakes once for a few readings and their acknowledgements instead
// of twice for each reading. It watches the socket only when nothing is in
// flight (to notice a lost connection at once), when readings wait for
// acknowledgements to make room, or when a move to another port waits for
// them.
#include "publish/ReadingPublisher.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "platform/win32/LineFile.h"
#include "publish/MqttPayload.h"

namespace {

using Clock = std::chrono::steady_clock;

// Exactly once between the publisher and the broker: the broker routes a
// message when its release comes, and knows a message sent again after a
// lost connection by its id in the session.
constexpr int QualityOfService = 2;
// The broker keeps the session this long while the publisher is away: past
// a restart of the broker and the longest wait between attempts.
constexpr int SessionExpirySeconds = 24 * 60 * 60;
constexpr int WillDelaySeconds = 1;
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
// At the end, what still waits gets this long to go out; with the teardown
// the end stays within 2 s.
constexpr std::chrono::milliseconds EndTimeout{1500};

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
    case MQTT_RC_BAD_USERNAME_OR_PASSWORD: return "login refused: bad user name or password";
    case MQTT_RC_NOT_AUTHORIZED: return "login refused: not authorised";
    default: return std::string("refused: ") + mosquitto_reason_string(code);
    }
}

// The user property that marks this run's status messages.
const char InstanceProperty[] = "krx45d-instance";

std::string InstanceToken() {
    std::random_device random;
    char token[17];
    std::snprintf(token, sizeof token, "%08x%08x", random(), random());
    return token;
}

}  // namespace

// libmosquitto tells why TLS failed only in its log, and has no text for a
// broker that never answered.
std::string TReadingPublisher::FailureText(int result) const {
    if (result == MOSQ_ERR_KEEPALIVE)
        return "no answer from the broker";
    // The reason a broker gave in its disconnect.
    if (result >= 128)
        return mosquitto_reason_string(result);
    if (!lastError_.empty())
        return lastError_;
    return mosquitto_strerror(result);
}

TReadingPublisher::TReadingPublisher(TMqttTarget target) : target_(std::move(target)), instance_(InstanceToken()) {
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

void TReadingPublisher::Start(const std::string& port, unsigned staleMilliseconds) {
    {
        const std::lock_guard lock(mutex_);
        wantedPort_ = port;
        staleMilliseconds_ = staleMilliseconds;
    }
    thread_ = std::thread([this] { Run(); });
}

void TReadingPublisher::Publish(const std::string& time, int reading, const std::string& port, bool inRange) {
    const std::lock_guard lock(mutex_);
    wantedPort_ = port;
    if (!intervals_) {
        Queue({time, reading, port, inRange, {}});
        return;
    }
    std::vector<TIntervalMessage> ended;
    intervals_->Add(time, reading, port, ended);
    for (TIntervalMessage& message : ended)
        Queue({time, reading, std::move(message.port), inRange, std::move(message.payload)});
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
        Queue({{}, 0, std::move(message.port), true, std::move(message.payload)});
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
    if (std::string reason; !wake_.Usable(reason)) {
        ReportDown("cannot start: " + reason);
        while (!Stopping())
            wake_.Sleep(-1, false, false, LoopMilliseconds);
        return;
    }
    SendWhileRunning();
    if (connected_) {
        SendRemainder();
        Disconnect(true, true);
    }
    DestroyClient();
}

// A client for the port, with its id, will and callbacks; false, reported,
// when it cannot be set up.
bool TReadingPublisher::CreateClient(const std::string& port) {
    DestroyClient();
    port_ = port;
    firstConnection_ = true;
    leavingPort_ = false;
    // The session is the broker's to keep: a reading handed over before a
    // lost connection is taken up where it was, never routed twice.
    client_ = mosquitto_new(ClientId(target_, port_).c_str(), false, this);
    if (!client_) {
        ReportDown(std::string("cannot start: ") + std::strerror(errno));
        return false;
    }
    int result = mosquitto_int_option(client_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    if (result == MOSQ_ERR_SUCCESS && !target_.user.empty())
        result = mosquitto_username_pw_set(client_, target_.user.c_str(),
                                           target_.password.empty() ? nullptr : target_.password.c_str());
    if (result == MOSQ_ERR_SUCCESS && target_.tls) {
        if (target_.caFile.empty())
            result = mosquitto_int_option(client_, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        else
            result = mosquitto_tls_set(client_, target_.caFile.c_str(), nullptr, nullptr, nullptr, nullptr);
        // TLS 1.2 or newer, whatever the library's default.
        if (result == MOSQ_ERR_SUCCESS)
            result = mosquitto_tls_opts_set(client_, 1, "tlsv1.2", nullptr);
    }
    if (result != MOSQ_ERR_SUCCESS) {
        ReportDown(std::string("cannot start: ") + mosquitto_strerror(result));
        return false;
    }
    // Only this thread calls libmosquitto, so it is left unthreaded: a
    // message handed over is written at once.
    mosquitto_connect_v5_callback_set(client_, OnConnect);
    mosquitto_disconnect_callback_set(client_, OnDisconnect);
    mosquitto_publish_callback_set(client_, OnPublish);
    mosquitto_message_v5_callback_set(client_, OnMessage);
    mosquitto_log_callback_set(client_, OnLog);
    return true;
}

void TReadingPublisher::DestroyClient() {
    if (client_)
        mosquitto_destroy(client_);
    client_ = nullptr;
    connected_ = false;
    unacknowledged_ = 0;
}

// The last will, "offline" on the status topic of the port in use; the
// broker takes it with the next connection. Delayed a second: the broker
// drops a delayed will when another connection takes the session over, so
// that a second program under the same topics does not mark this one
// offline.
bool TReadingPublisher::SetWill() {
    mosquitto_property* properties = nullptr;
    bool set =
        mosquitto_property_add_int32(&properties, MQTT_PROP_WILL_DELAY_INTERVAL, WillDelaySeconds) == MOSQ_ERR_SUCCESS;
    set = set &&
          mosquitto_will_set_v5(client_, StatusTopic(target_, port_).c_str(), static_cast<int>(std::strlen(Offline)),
                                Offline, QualityOfService, true, properties) == MOSQ_ERR_SUCCESS;
    // Taken over by the will on success.
    if (!set)
        mosquitto_property_free_all(&properties);
    return set;
}

// Connects, serves the connection while it lasts, and after a lost one waits
// to connect again, ever longer up to LastRetry.
void TReadingPublisher::SendWhileRunning() {
    while (!Stopping()) {
        if (!OpenConnection() || !AwaitAnswer()) {
            WaitToRetry();
            continue;
        }
        retry_ = FirstRetry;
        switch (ServeConnection()) {
        case TServeEnd::seStopping: return;
        case TServeEnd::sePortMoved:
        case TServeEnd::seSessionCleared: break;
        case TServeEnd::seLost: WaitToRetry(); break;
        }
    }
}

// Opens the socket to the broker and sends the connect, under the port the
// owner wants now; false, reported, when that failed at once.
bool TReadingPublisher::OpenConnection() {
    std::string port;
    {
        const std::lock_guard lock(mutex_);
        port = wantedPort_;
    }
    // A client with messages in flight connects again under its own port
    // to see them acknowledged; the move to the new port follows.
    if ((!client_ || (port != port_ && unacknowledged_ == 0)) && !CreateClient(port))
        return false;
    lastError_.clear();
    int result = SetWill() ? MOSQ_ERR_SUCCESS : MOSQ_ERR_NOMEM;
    if (result == MOSQ_ERR_SUCCESS && firstConnection_) {
        // The first connect carries the session's lifetime, which the
        // reconnects repeat.
        mosquitto_property* properties = nullptr;
        result = mosquitto_property_add_int32(&properties, MQTT_PROP_SESSION_EXPIRY_INTERVAL, SessionExpirySeconds);
        if (result == MOSQ_ERR_SUCCESS)
            result = mosquitto_connect_bind_v5(client_, target_.host.c_str(), target_.port, KeepAliveSeconds, nullptr,
                                               properties);
        mosquitto_property_free_all(&properties);
    } else if (result == MOSQ_ERR_SUCCESS)
        result = mosquitto_reconnect_async(client_);
    if (result != MOSQ_ERR_SUCCESS) {
        ReportDown("cannot connect: " + FailureText(result));
        return false;
    }
    return true;
}

// Until the broker answers, libmosquitto's own loop drives the connection
// and its TLS handshake. False, reported, when it refused, failed or said
// nothing for AnswerTimeout; also when the owner stops meanwhile.
bool TReadingPublisher::AwaitAnswer() {
    const auto end = Clock::now() + AnswerTimeout;
    while (!connected_ && !Stopping()) {
        const int result = mosquitto_loop(client_, AnswerLoopMilliseconds, 1);
        if (result != MOSQ_ERR_SUCCESS) {
            ReportDown("cannot connect: " + FailureText(result));
            return false;
        }
        if (!connected_ && Clock::now() > end) {
            mosquitto_disconnect(client_);
            ReportDown("cannot connect: no answer from the broker");
            return false;
        }
    }
    return connected_;
}

void TReadingPublisher::WaitToRetry() {
    const auto end = Clock::now() + retry_;
    for (auto now = Clock::now(); now < end && !Stopping(); now = Clock::now())
        wake_.Sleep(-1, false, false,
                    static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(end - now).count()));
    retry_ = std::min(retry_ * 2, LastRetry);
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
        if (sessionLeftOver_) {
            // A session from an earlier run may hold messages whose ids this
            // run gives anew: it is ended, and the next connect starts one.
            sessionLeftOver_ = false;
            Disconnect(true, false);
            return TServeEnd::seSessionCleared;
        }
        const bool leaving = wantedPort != port_;
        if (leaving) {
            if (!LeavePort()) {
                ConnectionLost(MOSQ_ERR_CONN_LOST);
                return TServeEnd::seLost;
            }
            if (unacknowledged_ == 0) {
                Disconnect(true, true);
                return CreateClient(wantedPort) ? TServeEnd::sePortMoved : TServeEnd::seLost;
            }
        } else {
            // Back on the port before the move was done: its status anew.
            if (leavingPort_) {
                leavingPort_ = false;
                const std::lock_guard lock(mutex_);
                statusDue_ = true;
            }
            SendWaiting();
        }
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
        wake_.Sleep(mosquitto_socket(client_), leaving || backlog || unacknowledged_ == 0,
                    mosquitto_want_write(client_), LoopMilliseconds);
    }
}

// The discovery and the status when due; false when one is to be tried
// again at the next wake.
bool TReadingPublisher::SendDue() {
    if (discoveryDue_) {
        unsigned staleMilliseconds;
        {
            const std::lock_guard lock(mutex_);
            staleMilliseconds = staleMilliseconds_;
        }
        // Per interval, a value stands until the next interval's message.
        const unsigned expireAfter =
            (staleMilliseconds + 999) / 1000 + static_cast<unsigned>(std::max(target_.intervalSeconds, 0L));
        if (!HandOver(DiscoveryTopic(target_, port_), DiscoveryPayload(target_, port_, expireAfter), true))
            return false;
        discoveryDue_ = false;
    }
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
    if (statusDue && !HandOverStatus(live ? Online : Stale)) {
        const std::lock_guard lock(mutex_);
        statusDue_ = true;
        return false;
    }
    return true;
}

// Hands libmosquitto what is due and then the waiting readings; unthreaded,
// libmosquitto writes each at once.
void TReadingPublisher::SendWaiting() {
    if (SendDue())
        SendReadings();
}

// The waiting readings in order, as many as the window of unacknowledged
// messages allows.
void TReadingPublisher::SendReadings() {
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
                                        ? ReadingPayload(reading.time, reading.reading, reading.port, reading.inRange)
                                        : reading.intervalPayload;
        if (!HandOver(readingTopic_, payload, false)) {
            const std::lock_guard lock(mutex_);
            waiting_.push_front(std::move(reading));
            return;
        }
    }
}

// Hands one message to libmosquitto; false when libmosquitto did not take
// it. A message it took stays its own to send, again after a reconnect when
// need be, even when writing it failed at once (no connection, a broken
// pipe): only the errors it gives before taking a message leave it ours.
bool TReadingPublisher::HandOver(const std::string& topic, const std::string& payload, bool retain,
                                 const mosquitto_property* properties) {
    const int result = mosquitto_publish_v5(client_, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                                            payload.data(), QualityOfService, retain, properties);
    switch (result) {
    case MOSQ_ERR_INVAL:
    case MOSQ_ERR_NOMEM:
    case MOSQ_ERR_PAYLOAD_SIZE:
    case MOSQ_ERR_MALFORMED_UTF8:
    case MOSQ_ERR_OVERSIZE_PACKET:
    case MOSQ_ERR_QOS_NOT_SUPPORTED:
    case MOSQ_ERR_NOT_SUPPORTED:
        if (!downReported_)
            WriteStandardError("krx45d: MQTT broker " + BrokerName(target_) + ": cannot publish on " + topic + ": " +
                               mosquitto_strerror(result) + "; retrying\n");
        downReported_ = true;
        return false;
    default: ++unacknowledged_; return true;
    }
}

// The status of the port in use, retained, with this run's mark.
bool TReadingPublisher::HandOverStatus(const char* status) {
    mosquitto_property* properties = nullptr;
    if (mosquitto_property_add_string_pair(&properties, MQTT_PROP_USER_PROPERTY, InstanceProperty, instance_.c_str()) !=
        MOSQ_ERR_SUCCESS)
        return false;
    const bool handedOver = HandOver(StatusTopic(target_, port_), status, true, properties);
    mosquitto_property_free_all(&properties);
    return handedOver;
}

// Until everything handed to libmosquitto is acknowledged, the connection
// goes or the time is up.
void TReadingPublisher::AwaitAcknowledgements(Clock::time_point end) {
    while (connected_ && unacknowledged_ > 0 && Clock::now() < end)
        if (mosquitto_loop(client_, AnswerLoopMilliseconds, 1) != MOSQ_ERR_SUCCESS)
            return;
}

// A clean disconnect: the broker drops the will, unless an "offline" of
// ours is still unacknowledged (a QoS 2 message the session's end would
// leave unrouted): then the broker sends the will in its place. Ending the
// session too leaves nothing of this client on the broker.
void TReadingPublisher::Disconnect(bool endSession, bool willUnlessAcknowledged) {
    mosquitto_property* properties = nullptr;
    if (endSession)
        mosquitto_property_add_int32(&properties, MQTT_PROP_SESSION_EXPIRY_INTERVAL, 0);
    const int reason = willUnlessAcknowledged && unacknowledged_ > 0 && !anotherProgram_
                           ? MQTT_RC_DISCONNECT_WITH_WILL_MSG
                           : MQTT_RC_NORMAL_DISCONNECTION;
    connected_ = false;
    if (mosquitto_disconnect_v5(client_, reason, properties) == MOSQ_ERR_SUCCESS)
        mosquitto_loop(client_, AnswerLoopMilliseconds, 1);
    mosquitto_property_free_all(&properties);
}

// Once per move to another port: the readings waiting so far, then the old
// port's "offline" after them. The move itself (a clean disconnect that
// ends the old client's session, and a new client with the new port's id
// and will, where OnConnect puts the status) waits until the broker has
// acknowledged all the old client handed over, however long that takes:
// the session's end would lose what it still holds. False when the
// connection is unusable.
bool TReadingPublisher::LeavePort() {
    if (leavingPort_)
        return true;
    SendReadings();
    if (!anotherProgram_ && !HandOverStatus(Offline))
        return false;
    leavingPort_ = true;
    return true;
}

// At the end, while connected: what waits goes out, then "offline" (unless
// another program publishes under the same topics), each acknowledged or
// the time up.
void TReadingPublisher::SendRemainder() {
    const auto end = Clock::now() + EndTimeout;
    const auto waitingEmpty = [this] {
        const std::lock_guard lock(mutex_);
        return waiting_.empty();
    };
    while (connected_ && (!waitingEmpty() || unacknowledged_ > 0) && Clock::now() < end) {
        SendWaiting();
        if (mosquitto_loop(client_, AnswerLoopMilliseconds, 1) != MOSQ_ERR_SUCCESS)
            return;
    }
    if (!connected_ || anotherProgram_ || !HandOverStatus(Offline))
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

// A status with another run's mark: another program publishes under the
// same topics (and, sharing the client id, takes the connection over from
// this one and back). Said once; from then on the lost connections are not.
void TReadingPublisher::AnotherProgramSeen() {
    downReported_ = true;
    if (anotherProgram_)
        return;
    anotherProgram_ = true;
    WriteStandardError("krx45d: MQTT broker " + BrokerName(target_) + ": another program publishes as " +
                       ClientId(target_, port_) + "; give each meter its own --mqtt-node\n");
}

// One line per streak of failures.
void TReadingPublisher::ReportDown(const std::string& what) {
    if (downReported_ || anotherProgram_)
        return;
    downReported_ = true;
    WriteStandardError("krx45d: MQTT broker " + BrokerName(target_) + ": " + what + "; retrying\n");
}

void TReadingPublisher::OnConnect(mosquitto*, void* self, int code, int flags, const mosquitto_property*) {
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
    publisher.sessionLeftOver_ = publisher.firstConnection_ && (flags & 1) != 0;
    publisher.firstConnection_ = false;
    if (publisher.downReported_ && !publisher.anotherProgram_)
        WriteStandardError(
            "krx45d: MQTT broker " + BrokerName(publisher.target_) + ": connected" +
            (publisher.everConnected_ ? " again; " + std::to_string(dropped) + " readings dropped meanwhile" : "") +
            "\n");
    publisher.downReported_ = false;
    publisher.everConnected_ = true;
    publisher.discoveryDue_ = !publisher.target_.discoveryPrefix.empty();
    // The retained status comes at once: another program's shows at the
    // start. A failed subscription only leaves that unseen.
    mosquitto_subscribe(publisher.client_, nullptr, StatusTopic(publisher.target_, publisher.port_).c_str(), 0);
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

// Only "online" and "stale" say a program is publishing: "offline" may be
// the end of an earlier run of this one.
void TReadingPublisher::OnMessage(mosquitto*, void* self, const mosquitto_message* message,
                                  const mosquitto_property* properties) {
    auto& publisher = *static_cast<TReadingPublisher*>(self);
    const std::string status(static_cast<const char*>(message->payload), static_cast<std::size_t>(message->payloadlen));
    if (status == Offline)
        return;
    char* name = nullptr;
    char* value = nullptr;
    if (mosquitto_property_read_string_pair(properties, MQTT_PROP_USER_PROPERTY, &name, &value, false) &&
        std::strcmp(name, InstanceProperty) == 0 && value != publisher.instance_)
        publisher.AnotherProgramSeen();
    std::free(name);
    std::free(value);
}

void TReadingPublisher::OnLog(mosquitto*, void* self, int level, const char* text) {
    if (level == MOSQ_LOG_ERR && text)
        static_cast<TReadingPublisher*>(self)->lastError_ = text;
}
