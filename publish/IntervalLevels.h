// Levels per interval of the clock instead of each reading, for dashboards
// that would drown in five messages a second: per port, the energy-mean
// level (Leq), Lmax, Lmin, the number of readings and the covered share.
//
// The figures are krx45d-report's own (report::PortReport, with its default
// max-gap), fed the readings as they come with the time stamps the reading
// log gets: a message says what the report gives for the same interval from
// the log of the same run.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "publish/MqttTarget.h"
#include "report/PortReport.h"

// One interval's message, for the port's topic.
struct TIntervalMessage {
    std::string port;
    // {"start":...,"end":...,"leq_dB":65.4,"lmax_dB":70.1,"lmin_dB":60.2,
    //  "readings":297,"covered_s":59.412,"coverage_pct":99.0,"port":"COM9"}
    std::string payload;
};

class TIntervalLevels {
public:
    explicit TIntervalLevels(long intervalSeconds);
    ~TIntervalLevels();
    TIntervalLevels(const TIntervalLevels&) = delete;
    TIntervalLevels& operator=(const TIntervalLevels&) = delete;

    // Takes one reading, in tenths of a decibel, taken at time (ISO 8601
    // with the offset, as the log writes it) on the port; appends the
    // message of each interval it ended. A reading older than the port's
    // last is left out: the report would sort it in, which a running count
    // cannot.
    void Add(const std::string& time, int reading, const std::string& port, std::vector<TIntervalMessage>& ended);
    // Appends the messages of the intervals that ended while a meter was
    // silent: by nowUtcMs no reading can come that would change them.
    // Called now and then; a later call finds the same.
    void AddDue(std::int64_t nowUtcMs, std::vector<TIntervalMessage>& ended);

private:
    struct TPort;

    report::ReportOptions options_;
    std::map<std::string, std::unique_ptr<TPort>> ports_;
};

// The message of one interval row.
std::string IntervalPayload(const report::Figures& row);
