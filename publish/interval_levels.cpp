// Levels per interval of the clock, computed by the report's own code.
#include "publish/IntervalLevels.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <optional>

namespace {

constexpr std::int64_t MsPerSecond = 1000;
// A reading is stamped a moment before it is taken in: an interval that a
// silent meter ended is settled this much later than it could be, so that
// no reading stamped before then is still on its way.
constexpr std::int64_t StampToAddMs = 1000;

// As printf's %.<decimals>f in the C locale, whatever locale the program runs in.
std::string Fixed(double value, int decimals) {
    std::array<char, 64> text{};
    const auto result =
        std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, decimals);
    return std::string(text.data(), result.ptr);
}

std::string TenthsText(int tenths) { return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10); }

// The end of the interval of the local clock that holds the reading.
std::int64_t IntervalEndOf(const report::Reading& reading, std::int64_t intervalMs) {
    const std::int64_t offsetMs = reading.offsetMin * report::MsPerMinute;
    const std::int64_t local = report::LocalMs(reading);
    const std::int64_t start = (local >= 0 ? local / intervalMs : (local - intervalMs + 1) / intervalMs) * intervalMs;
    return start + intervalMs - offsetMs;
}

}  // namespace

std::string IntervalPayload(const report::Figures& row) {
    const bool covered = row.coveredMs > 0;
    const bool taken = row.readings > 0;
    const double coveragePercent = row.spanMs > 0 ? 100 * row.coveredMs / row.spanMs : 0;
    return "{\"start\":\"" + report::FormatTime(row.start.utcMs, row.start.offsetMin) + "\",\"end\":\"" +
           report::FormatTime(row.end.utcMs, row.end.offsetMin) +
           "\",\"leq_dB\":" + (covered ? Fixed(row.leq, 1) : "null") +
           ",\"lmax_dB\":" + (taken ? TenthsText(row.maxTenths) : "null") +
           ",\"lmin_dB\":" + (taken ? TenthsText(row.minTenths) : "null") +
           ",\"readings\":" + std::to_string(row.readings) + ",\"covered_s\":" + Fixed(row.coveredMs / MsPerSecond, 3) +
           ",\"coverage_pct\":" + Fixed(coveragePercent, 1) + ",\"port\":\"" + row.port + "\"}";
}

// One port's figures as they build up.
struct TIntervalLevels::TPort {
    // The rows the report hands on, until they are looked at.
    std::vector<report::Figures> rows;
    std::optional<report::PortReport> report;
    std::optional<report::Reading> last;
    // The levels taken at the instant of the last reading: the report counts
    // a repeat of one of them once.
    std::vector<int> sameInstant;
    // Rows the report handed on, and rows sent: the report hands a row on
    // again when the meter speaks after a silence that settled it.
    std::size_t handedOn = 0;
    std::size_t sentRows = 0;
    // From when on a silence may have ended an interval.
    std::int64_t settleFrom = std::numeric_limits<std::int64_t>::max();

    // Sends, in order, the rows not sent yet that have ended by `until`, and
    // counts them as handed on when the running count handed them; the end
    // of the first row left, if any.
    std::optional<std::int64_t> SendRows(std::int64_t until, bool handed, std::vector<TIntervalMessage>& ended) {
        std::optional<std::int64_t> left;
        std::size_t index = handedOn;
        for (const report::Figures& row : rows) {
            if (index++ < sentRows)
                continue;
            if (row.end.utcMs > until) {
                left = row.end.utcMs;
                break;
            }
            ended.push_back({row.port, IntervalPayload(row)});
            ++sentRows;
        }
        if (handed)
            handedOn += rows.size();
        rows.clear();
        return left;
    }
};

TIntervalLevels::TIntervalLevels(long intervalSeconds) { options_.intervalMs = intervalSeconds * MsPerSecond; }

TIntervalLevels::~TIntervalLevels() = default;

void TIntervalLevels::Add(const std::string& time, int reading, const std::string& portName,
                          std::vector<TIntervalMessage>& ended) {
    const std::optional<report::TimePoint> at = report::ParseTime(time);
    if (!at)
        return;
    std::unique_ptr<TPort>& slot = ports_[portName];
    if (!slot) {
        slot = std::make_unique<TPort>();
        TPort* port = slot.get();
        port->report.emplace(portName, options_, [port](const report::Figures& row) { port->rows.push_back(row); });
    }
    TPort& port = *slot;
    const report::Reading taken{at->utcMs, at->offsetMin, static_cast<std::uint16_t>(reading), 0};
    if (port.last) {
        if (taken.utcMs < port.last->utcMs)
            return;
        if (taken.utcMs > port.last->utcMs)
            port.sameInstant.clear();
        else if (std::find(port.sameInstant.begin(), port.sameInstant.end(), reading) != port.sameInstant.end())
            return;
    }
    port.sameInstant.push_back(reading);
    port.report->Add(taken);
    port.SendRows(std::numeric_limits<std::int64_t>::max(), true, ended);
    port.last = taken;
    // The reading stands for the time to the next one unless none comes
    // within max-gap; its interval is settled once both are past.
    port.settleFrom =
        std::max(taken.utcMs + options_.maxGapMs + 1, IntervalEndOf(taken, options_.intervalMs)) + StampToAddMs;
}

void TIntervalLevels::AddDue(std::int64_t nowUtcMs, std::vector<TIntervalMessage>& ended) {
    for (auto& [name, port] : ports_) {
        if (nowUtcMs < port->settleFrom)
            continue;
        // What the report gives if the log ended here: the last reading
        // settled as one before a gap, which it is by now, and the rows up to
        // it. Those that have ended stay as they are whenever the meter
        // speaks again. A copy, so that the running count goes on.
        report::PortReport settled(*port->report);
        settled.Finish();
        const std::optional<std::int64_t> left = port->SendRows(nowUtcMs - StampToAddMs, false, ended);
        port->settleFrom = left ? *left + StampToAddMs : std::numeric_limits<std::int64_t>::max();
    }
}
