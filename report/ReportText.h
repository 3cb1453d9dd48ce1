// The report as text: CSV rows for machines, aligned tables for people.
#pragma once

#include <string>

#include "report/Figures.h"

namespace report {

extern const char* const CsvHeader;  // with its line end
std::string CsvRow(const Figures& figures);

// The figures of a port over the whole selection, one per line with units.
std::string TextSummary(const Figures& figures, const std::optional<double>& threshold);
// The interval table of a port: its heading, then one line per interval.
std::string TextIntervalHeading(const std::string& interval, bool threshold);
std::string TextIntervalRow(const Figures& figures);

// "65.4" from 654.
std::string Tenths(int tenths);

}  // namespace report
