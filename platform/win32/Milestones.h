// Lets a benchmark watch the program from outside. When the environment
// variable KRX45D_MILESTONE_FD names an open file descriptor, each milestone
// is written there as one line "NAME NANOSECONDS", the time on the monotonic
// clock; otherwise nothing is written and a report costs one test.
#pragma once

void ReportMilestone(const char* name);
