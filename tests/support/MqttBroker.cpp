/*
 * Runs a mosquitto broker for a test: the constructor makes certificates and a password file,
 * picks two ports, writes a configuration that names them all, and starts the child process. Start
 * reports success once both listeners accept a TCP connection. Stop leaves the files and port
 * numbers alone, so that a later Start comes up with the same set-up. The methods share pid_,
 * which is above zero while there is a child to signal and -1 after Stop.
 */
#include "MqttBroker.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

#include "ChildProcess.h"
#include "Polling.h"

namespace fs = std::filesystem;

namespace {

constexpr int StartMs = 15000;

// Tries one TCP connection and drops it at once. On the TLS port this shows only that the listener
// is there, as no handshake is made.
bool Accepts(int port) {
    const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(probe);
    return connected;
}

// The steps run in order because they feed each other: the server certificate needs the CA's key
// and the signing request, and its extension file is written and closed before any of them. -nodes
// leaves the keys without a passphrase, which nobody could type here.
void MakeCertificates(const fs::path& folder) {
    const auto path = [&](const char* name) { return (folder / name).string(); };
    std::ofstream(folder / "server.ext") << "subjectAltName=IP:127.0.0.1\n";
    const std::vector<std::vector<std::string>> steps = {
        {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
         path("ca.key"), "-out", path("ca.crt"), "-days", "2", "-subj", "/CN=krx45d test CA"},
        {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
         path("other-ca.key"), "-out", path("other-ca.crt"), "-days", "2", "-subj", "/CN=krx45d other CA"},
        {"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
         path("server.key"), "-out", path("server.csr"), "-subj", "/CN=127.0.0.1"},
        {"openssl", "x509", "-req", "-in", path("server.csr"), "-CA", path("ca.crt"), "-CAkey", path("ca.key"),
         "-CAcreateserial", "-out", path("server.crt"), "-days", "2", "-extfile", path("server.ext")},
        {"mosquitto_passwd", "-b", "-c", path("passwords"), MqttBroker::User, MqttBroker::Password},
    };
    // A step that was killed gives -1 and so stops the set-up just like a non-zero exit status.
    for (const std::vector<std::string>& step : steps)
        if (RunToEnd(step) != 0)
            throw std::runtime_error("broker set-up failed: " + step[0] + " " + step[1]);
}

}  // namespace

int FreePort() {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0)
        throw std::runtime_error("socket");
    sockaddr_in address{};
    // The port stays 0 from the initialiser, which makes bind pick a free one; getsockname then
    // writes the chosen number back into address.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(listener);
        throw std::runtime_error("bind");
    }
    close(listener);
    return ntohs(address.sin_port);
}

int RunToEnd(const std::vector<std::string>& command, const fs::path& output) {
    ChildStart start;
    start.command = command;
    start.standardOutput = output;
    start.standardError = "/dev/null";
    const pid_t child = StartChild(start);
    int status = 0;
    // An exit status lies between 0 and 255, so -1 cannot be mistaken for one: a command that ends
    // with 3 gives 3, one ended by a signal gives -1.
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

MqttBroker::MqttBroker(const fs::path& folder) : folder_(folder) {
    fs::create_directories(folder_ / "data");
    MakeCertificates(folder_);
    port_ = FreePort();
    tlsPort_ = FreePort();
    const passwd* user = getpwuid(getuid());
    std::ofstream config(folder_ / "mosquitto.conf");
    // A broker started as root would switch to an account of its own, so the current user is named
    // to keep the folder readable and writable. The order of the last lines matters: the
    // certificate options belong to the listener named just before them, which leaves the first
    // port plain.
    config << "user " << (user ? user->pw_name : "root") << "\n"
           << "persistence true\npersistence_location " << (folder_ / "data").string() << "/\n"
           << "autosave_interval 1\n"
           << "log_dest file " << (folder_ / "broker.log").string() << "\n"
           << "per_listener_settings false\nallow_anonymous false\n"
           << "password_file " << (folder_ / "passwords").string() << "\n"
           << "listener " << port_ << " 127.0.0.1\n"
           << "listener " << tlsPort_ << " 127.0.0.1\n"
           << "cafile " << CaFile().string() << "\n"
           << "certfile " << (folder_ / "server.crt").string() << "\n"
           << "keyfile " << (folder_ / "server.key").string() << "\n";
    // Closing flushes the text; the broker must find the whole file when it starts.
    config.close();
    if (!Start())
        throw std::runtime_error("the broker did not start; see " + (folder_ / "broker.log").string());
}

MqttBroker::~MqttBroker() { Stop(); }

// Call it only when no broker is running, since pid_ is overwritten. False means that the two
// ports did not both answer within StartMs.
bool MqttBroker::Start() {
    ChildStart start;
    start.command = {"/usr/sbin/mosquitto", "-c", (folder_ / "mosquitto.conf").string()};
    start.standardOutput = folder_ / "broker.out";
    start.standardError = folder_ / "broker.out";
    pid_ = StartChild(start);
    return WaitUntil([&] { return Accepts(port_) && Accepts(tlsPort_); }, StartMs);
}

void MqttBroker::Pause() {
    if (pid_ > 0 && kill(pid_, SIGSTOP) != 0)
        throw std::runtime_error("cannot pause the broker");
}

void MqttBroker::Resume() {
    if (pid_ > 0 && kill(pid_, SIGCONT) != 0)
        throw std::runtime_error("cannot resume the broker");
}

void MqttBroker::Stop() {
    // A paused broker would not act on the signal.
    Resume();
    if (pid_ > 0)
        StopChild(pid_, SIGTERM);
    // With -1 here, Pause, Resume and a second Stop do nothing, so the destructor may follow an
    // explicit Stop.
    pid_ = -1;
}
