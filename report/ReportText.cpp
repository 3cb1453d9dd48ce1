/*
 * Formats one port's Figures as a CSV row, a text summary or a line of the interval table, and
 * returns strings that the caller writes in order. Nothing here keeps state between calls. The
 * small helpers fix how levels, times and durations are printed, so the same figure looks alike in
 * the summary and the rows. Missing values become empty fields in CSV and blanks in the table, so
 * later columns keep their place, while the summary says in words what is not given. Headings and
 * rows spell out their columns separately and must be changed together.
 */
#include "report/ReportText.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "records/ReadingRecord.h"
#include "report/Reading.h"

namespace report {

// The names stand in the order in which CsvRow appends its fields; a new column needs the same
// place in both.
const char* const CsvHeader =
    "port,start,end,readings,covered_s,coverage_pct,gaps,Leq,Lmax,Lmax_time,Lmin,Lmin_time,L5,L10,L50,L90,L95,"
    "above_s,exceedances,Ld,Le,Ln,Lden,Ld_coverage_pct,Le_coverage_pct,Ln_coverage_pct,outside_display,"
    "median_spacing_s,row\n";

const char* const TextPreamble =
    "Levels in dB as weighted by the meter. Each reading is the level the meter displayed when it was polled,\n"
    "standing for the time to the next reading: the figures are computed from these, not integrated by the meter.\n";

namespace {

// The attribute lets the compiler check the arguments against the format, which a variadic
// function otherwise leaves unchecked.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string Format(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    // The measuring call uses up the first argument list, so the writing call needs its own copy.
    va_list again;
    va_copy(again, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    // vsnprintf returns a negative number on an error; the text is then empty instead of enormous.
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    // The extra byte is for the closing zero, which lands on the string's own terminator.
    std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

std::string Decibel(double level) { return Format("%.1f", level); }
std::string Seconds(double ms) { return Format("%.3f", ms / 1000); }
std::string Optional(const std::optional<double>& level) { return level ? Decibel(*level) : ""; }
// A negative value stands for no level and gives an empty field; 0 is a real level and is printed.
std::string Level(int tenths) { return tenths < 0 ? "" : Tenths(tenths); }
std::string Time(const TimePoint& at) { return FormatTime(at.utcMs, at.offsetMin); }
double CoveragePercent(const Figures& figures) {
    // Readings at a single instant span no time, and the test avoids dividing by zero. 900 s
    // covered of 3600 s gives 25.
    return figures.spanMs > 0 ? 100 * figures.coveredMs / figures.spanMs : 0;
}
// Seconds, with hours beside them once there are many.
std::string Duration(double ms) {
    // Hours appear from ten minutes on: 600000 ms reads 600.000 s (0.2 h), while 599999 ms stays
    // 599.999 s.
    return Seconds(ms) + " s" + (ms >= 10 * MsPerMinute ? Format(" (%.1f h)", ms / MsPerHour) : "");
}

// An interval row's covered time: seconds, and hours beside them for rows of
// an hour or more.
bool CoveredInHours(const ReportOptions& options) { return options.intervalMs >= MsPerHour; }
std::string CoveredHeading(const ReportOptions& options) {
    return Format(CoveredInHours(options) ? "%19s" : "%11s", "covered");
}
std::string CoveredCell(double ms, const ReportOptions& options) {
    return Format("%9.3f s", ms / 1000) + (CoveredInHours(options) ? Format("  %5.2f h", ms / MsPerHour) : "");
}

constexpr std::array<const char*, DayPeriods> PeriodNames{"day", "evening", "night"};

// A period without any coverage counts as below half too.
bool AnyPeriodBelowHalf(const Figures& figures) {
    for (const double coverage : figures.periodCoverage)
        if (coverage < HalfCovered)
            return true;
    return false;
}

}  // namespace

std::string Tenths(int tenths) { return records::LevelText(tenths); }

std::string CsvRow(const Figures& figures, RowKind kind) {
    // Leq is an average over time and needs covered time, whereas the highest and lowest level
    // need only a reading. That is why Leq is tested here and the extremes by the count below.
    const bool any = figures.coveredMs > 0;
    std::string row = figures.port + "," + Time(figures.start) + "," + Time(figures.end) + "," +
                      std::to_string(figures.readings) + "," + Seconds(figures.coveredMs) + "," +
                      Format("%.1f", CoveragePercent(figures)) + "," + std::to_string(figures.gaps) + "," +
                      (any ? Decibel(figures.leq) : "") + ",";
    if (figures.readings > 0) {
        row += Level(figures.maxTenths) + "," + Time(figures.maxAt) + "," + Level(figures.minTenths) + "," +
               Time(figures.minAt) + ",";
    } else {
        // Four empty fields, for the two levels and their times, keep the columns that follow in
        // place.
        row += ",,,,";
    }
    for (const int percentile : figures.percentiles)
        row += Level(percentile) + ",";
    // Empty means not computed, which stays distinct from a computed 0.
    row += (figures.aboveMs ? Seconds(*figures.aboveMs) : "") + "," +
           (figures.exceedances ? std::to_string(*figures.exceedances) : "") + ",";
    for (const std::optional<double>& level : figures.periodLeq)
        row += Optional(level) + ",";
    row += Optional(figures.lden) + ",";
    for (const double coverage : figures.periodCoverage)
        row += Format("%.1f", coverage) + ",";
    row += std::to_string(figures.outsideDisplay) + "," + Seconds(figures.medianSpacingMs) + ",";
    return row + (kind == RowKind::Selection ? "selection" : "interval") + "\n";
}

std::string TextSummary(const Figures& figures, const std::optional<double>& threshold) {
    std::string text = "Port " + figures.port + ", " + Time(figures.start) + " to " + Time(figures.end) + "\n";
    // Pads the name to 16 characters so that the values start in one column; a longer name would
    // push its value to the right.
    const auto line = [&](const char* name, const std::string& value) {
        text += Format("  %-16s %s\n", name, value.c_str());
    };
    line("Readings", std::to_string(figures.readings) + ", " + Seconds(figures.medianSpacingMs) + " s apart (median)");
    line("Covered", Duration(figures.coveredMs) + " of " + Duration(figures.spanMs) + " (" +
                        Format("%.1f", CoveragePercent(figures)) + " %), " + std::to_string(figures.gaps) +
                        (figures.gaps == 1 ? " gap" : " gaps"));
    if (figures.outsideDisplay > 0)
        line("Outside display", std::to_string(figures.outsideDisplay) +
                                    (figures.outsideDisplay == 1 ? " reading below " : " readings below ") +
                                    Tenths(DisplayLowTenths) + " or above " + Tenths(DisplayHighTenths) +
                                    " dB, counted in the figures; the first at " + Time(figures.firstOutsideAt));
    if (figures.coveredMs <= 0) {
        // Readings all at one instant stand for no time.
        line("Leq", "not given: the readings cover no time");
        // Everything below rests on covered time, so the summary ends here.
        return text;
    }
    line("Leq", Decibel(figures.leq) + " dB");
    line("Lmax", Tenths(figures.maxTenths) + " dB at " + Time(figures.maxAt));
    line("Lmin", Tenths(figures.minTenths) + " dB at " + Time(figures.minAt));
    std::string percentiles;
    // The separator goes before each level except the first.
    for (std::size_t i = 0; i < PercentileLevels.size(); ++i)
        percentiles +=
            Format("%sL%d %s dB", i ? "   " : "", PercentileLevels[i], Level(figures.percentiles[i]).c_str());
    line("Exceeded levels", percentiles);
    // The threshold supplies the label and the figures the results; all three must be there before
    // they are dereferenced.
    if (threshold && figures.aboveMs && figures.exceedances) {
        const std::string name = "Above " + Decibel(*threshold) + " dB";
        line(name.c_str(), Duration(*figures.aboveMs) + " in " + std::to_string(*figures.exceedances) +
                               (*figures.exceedances == 1 ? " exceedance" : " exceedances"));
    }
    // Indexed by period like PeriodNames, so both arrays must keep the same order.
    constexpr std::array<const char*, DayPeriods> Names{"Ld (07-19)", "Le (19-23)", "Ln (23-07)"};
    std::vector<std::string> missing;
    for (std::size_t period = 0; period < DayPeriods; ++period) {
        const double coverage = figures.periodCoverage[period];
        if (figures.periodLeq[period]) {
            line(Names[period], Decibel(*figures.periodLeq[period]) + " dB, " + Format("%.1f", coverage) +
                                    " % of the period covered" + (coverage < HalfCovered ? " (less than half)" : ""));
        } else {
            line(Names[period], std::string("no ") + PeriodNames[period] + " readings");
            missing.emplace_back(PeriodNames[period]);
        }
    }
    std::string missingText;
    // Joins the names as in a sentence: one gives day, two give day and evening, three give day,
    // evening and night. The last name gets the word, those between get a comma.
    for (std::size_t i = 0; i < missing.size(); ++i)
        missingText += (i == 0 ? "" : i + 1 == missing.size() ? " and " : ", ") + missing[i];
    // The missing periods are named only when there is no Lden. When there is one, the remark
    // warns that it rests on a thinly covered period.
    line("Lden", figures.lden ? Decibel(*figures.lden) + " dB" +
                                    (AnyPeriodBelowHalf(figures) ? " (a period is less than half covered)" : "")
                              : "not given: no " + missingText + " readings");
    return text;
}

std::string TextIntervalHeading(const ReportOptions& options) {
    // At its longest, Leq,15min, this is 9 characters and just fills its column.
    const std::string leq = "Leq," + options.intervalName;
    std::string heading =
        Format("  %-29s  %-29s  %8s  %s  %8s  %9s  %5s  %5s  %5s  %5s  %5s", "start", "end", "readings",
               CoveredHeading(options).c_str(), "coverage", leq.c_str(), "Lmax", "Lmin", "L10", "L50", "L90");
    std::string note;
    if (options.intervalMs == MsPerDay) {
        // Each pair takes 16 characters, as do both forms of the cell in TextIntervalRow; the
        // trailing blank is the place of the star.
        for (const char* period : {"Ld", "Le", "Ln"})
            heading += Format("  %5s %7s ", period, "covered");
        heading += Format("  %5s ", "Lden");
        note = "; * marks a level whose period is less than half covered";
    }
    // The heading goes by the option and the row by the figures, so the columns match only if the
    // figures carry both values whenever a threshold is set.
    if (options.threshold)
        heading += "  above (s)  exceedances";
    return "  Intervals of " + options.intervalName + note + "\n" + heading + "\n";
}

std::string TextIntervalRow(const Figures& figures, const ReportOptions& options) {
    // The c_str pointers come from temporaries, which live until the end of this whole statement
    // and so outlast the call. Format cannot convert its arguments, hence the cast of the count to
    // the type that %llu expects.
    std::string row =
        Format("  %-29s  %-29s  %8llu  %s  %6.1f %%  %9s  %5s  %5s  %5s  %5s  %5s", Time(figures.start).c_str(),
               Time(figures.end).c_str(), static_cast<unsigned long long>(figures.readings),
               CoveredCell(figures.coveredMs, options).c_str(), CoveragePercent(figures),
               figures.coveredMs > 0 ? Decibel(figures.leq).c_str() : "", Level(figures.maxTenths).c_str(),
               Level(figures.minTenths).c_str(), Level(figures.percentiles[1]).c_str(),
               Level(figures.percentiles[2]).c_str(), Level(figures.percentiles[3]).c_str());
    if (options.intervalMs == MsPerDay) {
        for (std::size_t period = 0; period < DayPeriods; ++period) {
            const std::optional<double>& level = figures.periodLeq[period];
            const double coverage = figures.periodCoverage[period];
            // The mark is a star or a blank, never nothing, so the next column does not shift. A
            // period without a level fills the same width with blanks.
            row += level ? Format("  %5s %5.1f %%%s", Decibel(*level).c_str(), coverage,
                                  coverage < HalfCovered ? "*" : " ")
                         : Format("  %5s %7s ", "", "");
        }
        // The star needs an Lden to mark; without one the cell stays blank even when a period is
        // short of coverage.
        row +=
            Format("  %5s%s", Optional(figures.lden).c_str(), figures.lden && AnyPeriodBelowHalf(figures) ? "*" : " ");
    }
    if (figures.aboveMs && figures.exceedances)
        row +=
            Format("  %9.3f  %11llu", *figures.aboveMs / 1000, static_cast<unsigned long long>(*figures.exceedances));
    return row + "\n";
}

}  // namespace report
