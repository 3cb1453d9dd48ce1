// Debian's mosquitto broker as a child process of a test, on 127.0.0.1 at
// free ports: a plain listener that asks for a user name and password, and a
// TLS listener with a certificate signed by a CA the test makes. Messages
// and subscriptions persist across a stop and a start, so that a subscriber
// with a session of its own misses nothing while the broker is away.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

class MqttBroker {
public:
    static constexpr const char* User = "meter";
    static constexpr const char* Password = "s3cret-Password";

    // Writes the CA, the certificate, the password file and the config into
    // folder and starts the broker.
    explicit MqttBroker(const std::filesystem::path& folder);
    ~MqttBroker();
    MqttBroker(const MqttBroker&) = delete;
    MqttBroker& operator=(const MqttBroker&) = delete;

    bool Running() const { return pid_ > 0; }
    int Port() const { return port_; }
    int TlsPort() const { return tlsPort_; }
    std::filesystem::path CaFile() const { return folder_ / "ca.crt"; }
    // A CA that signed nothing the broker shows.
    std::filesystem::path OtherCaFile() const { return folder_ / "other-ca.crt"; }

    // Stops the broker, which saves what it holds, and starts it again on the
    // same ports; Start waits until it takes connections.
    void Stop();
    bool Start();
    // Freezes the broker (SIGSTOP): connections stay open and nothing is
    // answered, until Resume (SIGCONT).
    void Pause();
    void Resume();

private:
    std::filesystem::path folder_;
    int port_ = 0;
    int tlsPort_ = 0;
    pid_t pid_ = -1;
};

// A port on 127.0.0.1 that nothing listens on at the moment.
int FreePort();
// Runs a command to its end; its exit status, or -1.
int RunToEnd(const std::vector<std::string>& command, const std::filesystem::path& output = "/dev/null");
