// The reading log: one CSV line per accepted reading, kept only when the
// command line asks for it.
#pragma once

#include "comm/Comm.h"
#include "platform/vcl/System.h"

// Opens the log for appending ("-" is standard output) and writes the header
// when the file is new or empty. A log that cannot be opened is reported on
// standard error and the program runs without one.
void OpenReadingLog(const AnsiString& path);
// Appends the reading, in tenths of a decibel, polled on the port. A log that
// cannot be written is reported once on standard error and closed.
void LogReading(int reading, TComPortNumber port);

// "65.4" for 654, "0.5" for 5, "6553.5" for 65535.
AnsiString DecibelText(int reading);
