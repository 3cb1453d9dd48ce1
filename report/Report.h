// The whole report: the LOGs read and merged, each selected reading given to
// its port, then the figures written and the picture drawn.
#pragma once

#include <ostream>

#include "report/ReportOptions.h"

namespace report {

// 0 when a report was written, 1 when the logs hold no usable reading for
// the selection (or the picture could not be written).
int RunReport(const ReportOptions& options, std::ostream& out, std::ostream& err);

}  // namespace report
