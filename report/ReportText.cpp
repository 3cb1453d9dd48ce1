#include "report/ReportText.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace report {

const char* const CsvHeader =
    "port,start,end,readings,covered_s,coverage_pct,gaps,Leq,Lmax,Lmax_time,Lmin,Lmin_time,L5,L10,L50,L90,L95,"
    "above_s,exceedances,Ld,Le,Ln,Lden\n";

namespace {

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string Format(const char* format, ...) {
    std::array<char, 256> text{};
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text.data(), text.size(), format, arguments);
    va_end(arguments);
    return text.data();
}

std::string Decibel(double level) { return Format("%.1f", level); }
std::string Seconds(double ms) { return Format("%.3f", ms / 1000); }
std::string Optional(const std::optional<double>& level) { return level ? Decibel(*level) : ""; }
std::string Level(int tenths) { return tenths < 0 ? "" : Tenths(tenths); }
double CoveragePercent(const Figures& figures) {
    return figures.spanMs > 0 ? 100 * figures.coveredMs / figures.spanMs : 0;
}

constexpr std::array<const char*, DayPeriods> PeriodNames{"day", "evening", "night"};

}  // namespace

std::string Tenths(int tenths) { return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10); }

std::string CsvRow(const Figures& figures) {
    const bool any = figures.coveredMs > 0;
    std::string row = figures.port + "," + FormatTime(figures.start.utcMs, figures.start.offsetMin) + "," +
                      FormatTime(figures.end.utcMs, figures.end.offsetMin) + "," + std::to_string(figures.readings) +
                      "," + Seconds(figures.coveredMs) + "," + Format("%.1f", CoveragePercent(figures)) + "," +
                      std::to_string(figures.gaps) + "," + (any ? Decibel(figures.leq) : "") + ",";
    if (figures.readings > 0) {
        row += Level(figures.maxTenths) + "," + FormatTime(figures.maxAt.utcMs, figures.maxAt.offsetMin) + "," +
               Level(figures.minTenths) + "," + FormatTime(figures.minAt.utcMs, figures.minAt.offsetMin) + ",";
    } else {
        row += ",,,,";
    }
    for (const int percentile : figures.percentiles)
        row += Level(percentile) + ",";
    row += (figures.aboveMs ? Seconds(*figures.aboveMs) : "") + "," +
           (figures.exceedances ? std::to_string(*figures.exceedances) : "") + ",";
    for (const std::optional<double>& level : figures.periodLeq)
        row += Optional(level) + ",";
    row += Optional(figures.lden) + "\n";
    return row;
}

std::string TextSummary(const Figures& figures, const std::optional<double>& threshold) {
    std::string text = "Port " + figures.port + ", " + FormatTime(figures.start.utcMs, figures.start.offsetMin) +
                       " to " + FormatTime(figures.end.utcMs, figures.end.offsetMin) + "\n";
    const auto line = [&](const char* name, const std::string& value) {
        text += Format("  %-16s %s\n", name, value.c_str());
    };
    line("Readings", std::to_string(figures.readings));
    line("Covered", Seconds(figures.coveredMs) + " s of " + Seconds(figures.spanMs) + " s (" +
                        Format("%.1f", CoveragePercent(figures)) + " %), " + std::to_string(figures.gaps) +
                        (figures.gaps == 1 ? " gap" : " gaps"));
    if (figures.coveredMs <= 0) {
        // Readings all at one instant stand for no time.
        line("Leq", "not given: the readings cover no time");
        return text;
    }
    line("Leq", Decibel(figures.leq) + " dB");
    line("Lmax", Tenths(figures.maxTenths) + " dB at " + FormatTime(figures.maxAt.utcMs, figures.maxAt.offsetMin));
    line("Lmin", Tenths(figures.minTenths) + " dB at " + FormatTime(figures.minAt.utcMs, figures.minAt.offsetMin));
    std::string percentiles;
    for (std::size_t i = 0; i < PercentileLevels.size(); ++i)
        percentiles +=
            Format("%sL%d %s dB", i ? "   " : "", PercentileLevels[i], Level(figures.percentiles[i]).c_str());
    line("Exceeded levels", percentiles);
    if (threshold && figures.aboveMs && figures.exceedances) {
        const std::string name = "Above " + Decibel(*threshold) + " dB";
        line(name.c_str(), Seconds(*figures.aboveMs) + " s in " + std::to_string(*figures.exceedances) +
                               (*figures.exceedances == 1 ? " exceedance" : " exceedances"));
    }
    constexpr std::array<const char*, DayPeriods> Names{"Ld (07-19)", "Le (19-23)", "Ln (23-07)"};
    std::vector<std::string> missing;
    for (std::size_t period = 0; period < DayPeriods; ++period) {
        if (figures.periodLeq[period]) {
            line(Names[period], Decibel(*figures.periodLeq[period]) + " dB");
        } else {
            line(Names[period], std::string("no ") + PeriodNames[period] + " readings");
            missing.emplace_back(PeriodNames[period]);
        }
    }
    std::string missingText;
    for (std::size_t i = 0; i < missing.size(); ++i)
        missingText += (i == 0 ? "" : i + 1 == missing.size() ? " and " : ", ") + missing[i];
    line("Lden", figures.lden ? Decibel(*figures.lden) + " dB" : "not given: no " + missingText + " readings");
    return text;
}

std::string TextIntervalHeading(const std::string& interval, bool threshold) {
    return "  Intervals of " + interval + "\n" +
           Format("  %-29s  %-29s  %8s  %8s  %5s  %5s  %5s  %5s  %5s%s\n", "start", "end", "readings", "coverage",
                  "Leq", "Lmax", "Lmin", "L10", "L90", threshold ? "  above (s)  exceedances" : "");
}

std::string TextIntervalRow(const Figures& figures) {
    std::string row = Format("  %-29s  %-29s  %8llu  %6.1f %%  %5s  %5s  %5s  %5s  %5s",
                             FormatTime(figures.start.utcMs, figures.start.offsetMin).c_str(),
                             FormatTime(figures.end.utcMs, figures.end.offsetMin).c_str(),
                             static_cast<unsigned long long>(figures.readings), CoveragePercent(figures),
                             figures.coveredMs > 0 ? Decibel(figures.leq).c_str() : "",
                             Level(figures.maxTenths).c_str(), Level(figures.minTenths).c_str(),
                             Level(figures.percentiles[1]).c_str(), Level(figures.percentiles[3]).c_str());
    if (figures.aboveMs && figures.exceedances)
        row +=
            Format("  %9.3f  %11llu", *figures.aboveMs / 1000, static_cast<unsigned long long>(*figures.exceedances));
    return row + "\n";
}

}  // namespace report
