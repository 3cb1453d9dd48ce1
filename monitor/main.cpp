// krx45d-monitor CONFIG: polls the meters the configuration names, on serial
// lines and gateways, into the reading log and MQTT, until SIGTERM or
// SIGINT; SIGHUP reads the configuration again.
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <list>
#include <memory>
#include <optional>
#include <string>

#include "monitor/LinePoller.h"
#include "monitor/MonitorConfig.h"
#include "monitor/Sinks.h"
#include "platform/win32/LineFile.h"

namespace {

constexpr int ConfigurationError = 2;

const char Usage[] =
    "Usage: krx45d-monitor CONFIG | --help | --version\n"
    "Polls the sound level meters that CONFIG (an INI file) names, on serial lines\n"
    "and Modbus gateways, into the reading log and MQTT. SIGHUP reads CONFIG again;\n"
    "SIGTERM and SIGINT end it. See krx45d-monitor(1).\n";

void Report(const std::string& text) { WriteStandardError("krx45d-monitor: " + text + "\n"); }

// The pollers for the configuration: a line whose settings and meters stay
// the same goes on polling untouched; the others stop first, so that no
// device is opened twice, and then start with their new settings.
void ApplyLines(const TMonitorConfig& config, TSinks& sinks, std::list<std::unique_ptr<TLinePoller>>& pollers) {
    std::list<std::unique_ptr<TLinePoller>> kept;
    std::vector<const TLineConfig*> toStart;
    for (const TLineConfig& line : config.lines) {
        const std::vector<TMeterConfig> meters = MetersOf(config, line.name);
        const auto same = std::find_if(pollers.begin(), pollers.end(), [&](const auto& poller) {
            return poller->Line() == line && poller->Meters() == meters;
        });
        if (same != pollers.end())
            kept.splice(kept.end(), pollers, same);
        else if (!meters.empty())
            toStart.push_back(&line);
    }
    pollers.clear();
    for (const TLineConfig* line : toStart)
        kept.push_back(std::make_unique<TLinePoller>(*line, MetersOf(config, line->name), sinks));
    pollers = std::move(kept);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::cout << Usage;
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::cout << "krx45d-monitor " KRX45D_VERSION "\n";
        return 0;
    }
    if (argc != 2 || argv[1][0] == '-') {
        std::cerr << Usage;
        return ConfigurationError;
    }
    const std::string path = argv[1];
    std::string error;
    std::optional<TMonitorConfig> config = ReadMonitorConfig(path, error);
    if (!config) {
        Report(error);
        return ConfigurationError;
    }

    // The signals are taken here, by the main thread, and the threads started
    // from now on inherit the mask; a reader gone from a pipe is an error of
    // the write, not the end.
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&signals, signal);
    if (pthread_sigmask(SIG_BLOCK, &signals, nullptr) != 0 || ::signal(SIGPIPE, SIG_IGN) == SIG_ERR) {
        Report(std::string("signals: ") + std::strerror(errno));
        return 1;
    }

    TSinks sinks;
    if (!sinks.Apply(*config, error)) {
        Report(path + ": " + error);
        return ConfigurationError;
    }
    std::list<std::unique_ptr<TLinePoller>> pollers;
    ApplyLines(*config, sinks, pollers);

    for (;;) {
        int signal = 0;
        if (sigwait(&signals, &signal) != 0)
            continue;
        if (signal != SIGHUP)
            break;
        std::optional<TMonitorConfig> next = ReadMonitorConfig(path, error);
        if (!next) {
            Report(error + "; going on with the configuration read before");
            continue;
        }
        // The lines stop before the sinks change, so that no reading goes to
        // a publisher that is gone; those of meters that stay are kept.
        for (auto it = pollers.begin(); it != pollers.end();) {
            const auto& line = (*it)->Line();
            const bool same = std::any_of(next->lines.begin(), next->lines.end(), [&](const TLineConfig& l) {
                return l == line && MetersOf(*next, l.name) == (*it)->Meters();
            });
            it = same ? std::next(it) : pollers.erase(it);
        }
        if (!sinks.Apply(*next, error)) {
            Report(path + ": " + error + "; going on without the changes to [mqtt]");
            next->mqtt = config->mqtt;
            sinks.Apply(*next, error);
        }
        ApplyLines(*next, sinks, pollers);
        config = std::move(next);
        Report("configuration read again: " + std::to_string(config->meters.size()) + " meters on " +
               std::to_string(pollers.size()) + " lines");
    }
    pollers.clear();
    sinks.Close();
    return 0;
}
