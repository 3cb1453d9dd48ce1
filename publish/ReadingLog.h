// The reading log: one CSV line per accepted reading, kept only when the
// command line asks for it.
#pragma once

#include "platform/vcl/System.h"

// Opens the log for appending ("-" is standard output) and writes the header
// whenever the file holds nothing: new, empty, or emptied under the program
// by log rotation's copytruncate. A last line a power cut left unfinished is
// ended first, so that the next reading is a line of its own. The lines are
// written on a thread of their own, so a slow disk or a reader that stops
// reading never holds the display. A log that cannot be opened or written is
// reported on standard error once per streak of failures and tried again at
// each reading; when a line goes in again, one more line says how many
// readings were lost.
// Standard output that is closed is reported and the program runs without a
// log. Called before anything else opens a descriptor, so that "-" is the
// standard output the program was given.
void OpenReadingLog(const AnsiString& path);
// Whether the command line asked for a log, so readings are to be stamped.
bool ReadingLogOpen();
// Appends the reading, in tenths of a decibel, taken at the time (ISO 8601)
// on the port ("COM9"). Never waits: while the writer is behind by more
// lines than it keeps, readings are dropped and counted.
void LogReading(const AnsiString& time, int reading, const AnsiString& port);
// Writes what waits, for a bounded time, and closes the log.
void CloseReadingLog();
