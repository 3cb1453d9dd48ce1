// Published intervals against krx45d-report's rows for the same log.
#pragma once

#include <string>
#include <vector>

#include "report_fixture.h"

// The fields of one interval message under the report's CSV column names
// (start, end, readings, covered_s, coverage_pct, Leq, Lmax, Lmin); a null
// is an empty field, as in the report.
report_test::Row IntervalFields(const std::string& payload);

// The interval rows of a --csv --interval report over one port: the rows
// after the port's summary.
std::vector<report_test::Row> IntervalRows(const std::vector<report_test::Row>& csv);

// Each message equals the report's row of the same interval (start and end)
// in every field, and no message stands for an interval twice.
void ExpectSameAsReport(const std::vector<std::string>& payloads, const std::vector<report_test::Row>& rows);
