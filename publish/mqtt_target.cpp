// The broker's URL and the password file.
#include "publish/MqttTarget.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

constexpr int PlainPort = 1883;
constexpr int TlsPort = 8883;
// The longest topic MQTT can carry.
constexpr std::size_t MaxTopicBytes = 65535;

// At most five digits reach stoi, so it can neither throw nor overflow: "65536" is converted and
// then refused by the range, while "00080" passes as 80. The port is written even when the range
// refuses it.
bool ParsePort(const std::string& text, int& port) {
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    port = std::stoi(text);
    return port > 0 && port <= 65535;
}

// The code point of the UTF-8 sequence at text[i], advancing i past it; -1
// for a sequence that is not valid UTF-8 (overlong, cut short, a surrogate,
// past U+10FFFF).
long NextCodePoint(const std::string& text, std::size_t& i) {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(i++);
    if (lead < 0x80)
        return lead;
    // The lead byte tells how many bytes follow; 0x80 to 0xbf only continue a sequence and so
    // cannot start one. The length test after it keeps the loop from reading past the end.
    const int more = lead >= 0xf0 ? 3 : lead >= 0xe0 ? 2 : lead >= 0xc0 ? 1 : -1;
    if (more < 0 || lead > 0xf4 || i + static_cast<std::size_t>(more) > text.size())
        return -1;
    // The mask keeps the lead's payload bits: with two more bytes it is 0x0f, so E2 82 AC starts
    // as 0x02, grows to 0x82 and ends as 0x20AC.
    long code = lead & (0x3f >> more);
    for (int k = 0; k < more; ++k, ++i) {
        if ((byte(i) & 0xc0) != 0x80)
            return -1;
        code = (code << 6) | (byte(i) & 0x3f);
    }
    // Indexed by the number of further bytes, the smallest code that needs that length: C0 80
    // decodes to 0, below 0x80, and is refused as overlong.
    const long smallest[] = {0, 0x80, 0x800, 0x10000};
    if (code < smallest[more] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
        return -1;
    return code;
}

// Valid UTF-8 as MQTT wants its strings: no control characters (C0, DEL,
// C1) and no non-characters, which brokers may refuse.
bool PlainText(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const long code = NextCodePoint(text, i);
        // The -1 of a broken sequence falls under the first test as well. The last test catches
        // the two final codes of each plane, as 0x1FFFF & 0xfffe is 0xfffe. An empty text passes,
        // so callers test for that themselves.
        if (code < 0x20 || (code >= 0x7f && code <= 0x9f) || (code >= 0xfdd0 && code <= 0xfdef) ||
            (code & 0xfffe) == 0xfffe)
            return false;
    }
    return true;
}

bool HostNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == '_';
}

// A host name or an IPv4 address, or an IPv6 literal without its brackets.
bool ValidHost(const std::string& host, bool bracketed) {
    if (host.empty())
        return false;
    // Only the character set and the presence of a colon are checked here, not the grouping of an
    // IPv6 address.
    if (bracketed)
        return host.find(':') != std::string::npos &&
               host.find_first_not_of("0123456789abcdefABCDEF:.") == std::string::npos;
    for (const char c : host)
        if (!HostNameChar(c))
            return false;
    return true;
}

// Splits "host[:port]" or "[v6]:port".
bool ParseHostAndPort(const std::string& text, TMqttTarget& target, std::string& reason) {
    std::string portText;
    bool hasPort = false;
    bool bracketed = false;
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string::npos) {
            reason = "the IPv6 address lacks its ]";
            return false;
        }
        // For "[::1]:1884" the host becomes "::1" without brackets, and what follows the ] is
        // ":1884", from which the port text is "1884".
        target.host = text.substr(1, close - 1);
        bracketed = true;
        const std::string after = text.substr(close + 1);
        if (!after.empty() && after.front() != ':') {
            reason = "the port must follow the ] after a colon";
            return false;
        }
        hasPort = !after.empty();
        portText = hasPort ? after.substr(1) : "";
    } else {
        // Without brackets the first colon ends the host, so "fe80::1" splits into "fe80" and the
        // port text ":1", which ParsePort refuses. With no colon, substr takes the whole text.
        const std::size_t colon = text.find(':');
        target.host = text.substr(0, colon);
        hasPort = colon != std::string::npos;
        portText = hasPort ? text.substr(colon + 1) : "";
    }
    if (target.host.empty()) {
        reason = "the URL names no host";
        return false;
    }
    if (!ValidHost(target.host, bracketed)) {
        reason = bracketed
                     ? "the address in [ ] is no IPv6 address"
                     : "the host holds characters other than letters, digits, . - _ (an IPv6 address goes in [ ])";
        return false;
    }
    // The default depends on target.tls, which must be set before this call. A colon with nothing
    // after it does not mean the default: hasPort is true and the empty text is refused.
    target.port = target.tls ? TlsPort : PlainPort;
    if (hasPort && !ParsePort(portText, target.port)) {
        reason = "the port must be a number from 1 to 65535";
        return false;
    }
    return true;
}

// Gets all that stands before the last @ of the URL. The colon is tested first, so that a password
// is met with the advice on where to put it, and no reason repeats the text.
bool ParseUser(const std::string& text, TMqttTarget& target, std::string& reason) {
    if (text.find(':') != std::string::npos) {
        reason =
            "the password does not go into the URL (what stands between the first : and the last @ would be "
            "one); use KRX45D_MQTT_PASSWORD or --mqtt-password-file";
        return false;
    }
    if (text.find('/') != std::string::npos) {
        reason = "the prefix cannot hold @, nor the user name /";
        return false;
    }
    if (text.empty() || !PlainText(text)) {
        reason = "the user name must be UTF-8 text without control characters";
        return false;
    }
    target.user = text;
    return true;
}

}  // namespace

// With levels set the text may hold several levels parted by /, otherwise it must be a single one.
// The reason is worded to follow the caller's own subject, such as "the prefix ".
bool ValidTopicLevels(const std::string& text, bool levels, std::string& reason) {
    if (text.size() > MaxTopicBytes) {
        reason = "longer than a topic may be (65535 bytes)";
        return false;
    }
    if (!PlainText(text)) {
        reason = "not UTF-8 text without control characters";
        return false;
    }
    // In MQTT + and # are wildcards of subscriptions and may not stand in a topic published to;
    // quotes and backslashes are barred because JsonText does not escape them.
    if (text.find_first_of("+#\"\\") != std::string::npos || (!levels && text.find('/') != std::string::npos)) {
        reason = levels ? "holds + # \" or \\" : "holds / + # \" or \\";
        return false;
    }
    // The test for empty must come first: front() and back() here, and front() in the next check,
    // need at least one character.
    if (text.empty() || text.front() == '/' || text.back() == '/' || text.find("//") != std::string::npos) {
        reason = "has an empty topic level";
        return false;
    }
    if (text.front() == '$') {
        reason = "starts with $, which marks the broker's own topics";
        return false;
    }
    return true;
}

bool ParseMqttUrl(const std::string& url, TMqttTarget& target, std::string& reason) {
    std::string rest;
    if (url.starts_with("mqtt://")) {
        target.tls = false;
        rest = url.substr(7);
    } else if (url.starts_with("mqtts://")) {
        target.tls = true;
        rest = url.substr(8);
    } else {
        reason = "the URL must start with mqtt:// or mqtts://";
        return false;
    }
    // The user part ends at the last @ of the whole URL: a password may hold
    // / and @, and must be refused whole, never read as host and prefix.
    if (const std::size_t at = rest.rfind('@'); at != std::string::npos) {
        if (!ParseUser(rest.substr(0, at), target, reason))
            return false;
        rest.erase(0, at + 1);
    }
    const std::size_t slash = rest.find('/');
    if (slash != std::string::npos) {
        target.prefix = rest.substr(slash + 1);
        rest.resize(slash);
        if (!target.prefix.empty() && target.prefix.back() == '/')
            target.prefix.pop_back();
        if (std::string why; !ValidTopicLevels(target.prefix, true, why)) {
            reason = "the prefix " + why;
            return false;
        }
    }
    return ParseHostAndPort(rest, target, reason);
}

// The password is left out and the port is always written. A colon in the host can only come from
// an IPv6 literal, since ValidHost refuses it elsewhere, so the brackets are put back.
std::string MqttUrl(const TMqttTarget& target) {
    std::string url = target.tls ? "mqtts://" : "mqtt://";
    if (!target.user.empty())
        url += target.user + "@";
    url += target.host.find(':') != std::string::npos ? "[" + target.host + "]" : target.host;
    return url + ":" + std::to_string(target.port) + "/" + target.prefix;
}

std::string UrlForMessages(const std::string& url) {
    const std::size_t start = url.find("://") == std::string::npos ? 0 : url.find("://") + 3;
    const std::size_t at = url.rfind('@');
    if (at == std::string::npos || at < start)
        return url;
    const std::size_t colon = url.find(':', start);
    if (colon == std::string::npos || colon > at)
        return url;
    return url.substr(0, colon + 1) + "***" + url.substr(at);
}

bool FileReadable(const std::string& path, std::string& reason) {
    std::error_code error;
    // The kind of file is checked before the open, because opening a FIFO for reading would wait
    // for a writer.
    if (!std::filesystem::is_regular_file(path, error)) {
        reason = error ? error.message() : "not a plain file";
        return false;
    }
    std::ifstream file(path);
    if (!file) {
        reason = std::strerror(errno);
        return false;
    }
    return true;
}

bool ReadPasswordFile(const std::string& path, std::string& password, std::string& reason, std::string& warning) {
    if (!FileReadable(path, reason))
        return false;
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::perms perms = fs::status(path, error).permissions();
    // Any permission bit for group or others brings the warning, yet the file is still used: mode
    // 0640 leaves 040 and warns, 0600 leaves nothing.
    if (!error && (perms & (fs::perms::group_all | fs::perms::others_all)) != fs::perms::none) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(perms & fs::perms::mask));
        warning = std::string("others than its owner may read it (mode ") + mode + "); chmod 600 it";
    }
    std::ifstream file(path, std::ios::binary);
    // The one byte beyond the limit tells a first line of just MaxPasswordBytes from a longer one.
    std::string line(MaxPasswordBytes + 1, '\0');
    file.read(line.data(), static_cast<std::streamsize>(line.size()));
    // A file shorter than the buffer sets eofbit and failbit but not badbit, so it is no error;
    // gcount gives what was read.
    if (file.bad()) {
        reason = std::strerror(errno);
        return false;
    }
    line.resize(static_cast<std::size_t>(file.gcount()));
    const std::size_t newline = line.find('\n');
    if (newline == std::string::npos && line.size() > MaxPasswordBytes) {
        reason = "the first line is longer than " + std::to_string(MaxPasswordBytes) + " bytes";
        return false;
    }
    // When there is no newline, npos is the largest size_t and min keeps the whole line.
    line.resize(std::min(newline, line.size()));
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    password = std::move(line);
    return true;
}

bool TakePasswordFromEnvironment(std::string& password, std::string& reason) {
    static const char passwordVariable[] = "KRX45D_MQTT_PASSWORD";
    // The block /proc/PID/environ shows keeps what unsetenv takes out of the
    // list: the value is wiped there first.
    if (char* value = std::getenv(passwordVariable)) {
        // The copy has to come before the wipe, which also takes its length from it. If the
        // variable is not set, password stays as it was and unsetenv still succeeds.
        password = value;
        std::memset(value, 0, password.size());
    }
    if (unsetenv(passwordVariable) != 0) {
        reason = std::string("cannot remove ") + passwordVariable + " from the environment: " + std::strerror(errno);
        return false;
    }
    return true;
}

// Gives "-" and the first six digits, so an id starting "0123456789ab" yields "-012345". A file
// that is missing, too short or holds anything but lower-case hex digits on its first line gives
// "", and the node name then goes without a suffix.
std::string MachineSuffix(const std::string& machineIdFile) {
    constexpr std::size_t Length = 6;
    std::ifstream file(machineIdFile);
    std::string id;
    if (!std::getline(file, id) || id.size() < Length || id.find_first_not_of("0123456789abcdef") != std::string::npos)
        return "";
    return "-" + id.substr(0, Length);
}

std::string BrokerName(const TMqttTarget& target) {
    return (target.host.find(':') != std::string::npos ? "[" + target.host + "]" : target.host) + ":" +
           std::to_string(target.port);
}
