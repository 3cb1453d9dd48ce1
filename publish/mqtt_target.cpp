// The broker's URL and the password file.
#include "publish/MqttTarget.h"

#include <cerrno>
#include <cstring>
#include <fstream>

namespace {

constexpr int PlainPort = 1883;
constexpr int TlsPort = 8883;

bool ParsePort(const std::string& text, int& port) {
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    port = std::stoi(text);
    return port > 0 && port <= 65535;
}

}  // namespace

bool ValidTopicLevel(const std::string& level) {
    return !level.empty() && level.find_first_of("/+#\"\\") == std::string::npos &&
           level.find('\0') == std::string::npos;
}

bool ParseMqttUrl(const std::string& url, TMqttTarget& target, std::string& reason) {
    std::string rest;
    if (url.rfind("mqtt://", 0) == 0) {
        target.tls = false;
        rest = url.substr(7);
    } else if (url.rfind("mqtts://", 0) == 0) {
        target.tls = true;
        rest = url.substr(8);
    } else {
        reason = "the URL must start with mqtt:// or mqtts://";
        return false;
    }
    const std::size_t slash = rest.find('/');
    if (slash != std::string::npos) {
        target.prefix = rest.substr(slash + 1);
        rest.resize(slash);
        if (!target.prefix.empty() && target.prefix.back() == '/')
            target.prefix.pop_back();
        if (!ValidTopicLevel(target.prefix)) {
            reason = "the prefix must be one topic level, without / + #";
            return false;
        }
    }
    if (const std::size_t at = rest.rfind('@'); at != std::string::npos) {
        target.user = rest.substr(0, at);
        rest.erase(0, at + 1);
        if (target.user.find(':') != std::string::npos) {
            reason = "the password does not go into the URL; use KRX45D_MQTT_PASSWORD or --mqtt-password-file";
            return false;
        }
    }
    target.port = target.tls ? TlsPort : PlainPort;
    if (const std::size_t colon = rest.rfind(':'); colon != std::string::npos) {
        if (!ParsePort(rest.substr(colon + 1), target.port)) {
            reason = "the port must be a number from 1 to 65535";
            return false;
        }
        rest.resize(colon);
    }
    if (rest.empty()) {
        reason = "the URL names no host";
        return false;
    }
    target.host = rest;
    return true;
}

bool ReadPasswordFile(const std::string& path, std::string& password, std::string& reason) {
    std::ifstream file(path);
    if (!file) {
        reason = std::strerror(errno);
        return false;
    }
    std::getline(file, password);
    if (file.bad()) {
        reason = std::strerror(errno);
        return false;
    }
    if (!password.empty() && password.back() == '\r')
        password.pop_back();
    return true;
}

std::string BrokerName(const TMqttTarget& target) { return target.host + ":" + std::to_string(target.port); }
