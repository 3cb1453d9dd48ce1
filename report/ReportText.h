// The report as text: CSV rows for machines, aligned tables for people.
#pragma once

#include <string>

#include "report/Figures.h"
#include "report/ReportOptions.h"

namespace report {

extern const char* const CsvHeader;  // with its line end
// A port's row over the whole selection, or one of its interval rows: the
// last column says which.
enum class RowKind { Selection, Interval };
std::string CsvRow(const Figures& figures, RowKind kind);

// What the levels are, said once before the text report.
extern const char* const TextPreamble;
// The figures of a port over the whole selection, one per line with units.
std::string TextSummary(const Figures& figures, const std::optional<double>& threshold);
// The interval table of a port: its heading, then one line per interval.
std::string TextIntervalHeading(const ReportOptions& options);
std::string TextIntervalRow(const Figures& figures, const ReportOptions& options);

// "65.4" from 654.
std::string Tenths(int tenths);

}  // namespace report
