// The whole report: the LOGs read and merged, each selected reading given to
// its port, then the figures written and the picture drawn.
#pragma once

#include <ostream>

#include "report/PlotRequest.h"
#include "report/ReportOptions.h"

namespace report {

// 0 when a report was written, 1 when the logs hold no usable reading for
// the selection, or a log could not be opened or read to its end, or the report or the
// picture could not be written whole. The picture goes through savePicture.
int RunReport(const ReportOptions& options, std::ostream& out, std::ostream& err, const SavePicture& savePicture);

}  // namespace report
