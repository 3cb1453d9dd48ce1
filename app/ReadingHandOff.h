// Where an accepted reading goes besides the digits: the reading log and,
// when the command line asks for it, the MQTT broker.
#pragma once

#include "app/CommandLine.h"
#include "comm/Comm.h"

// Prepares publishing to the broker the command line names; readings handed
// on from now on wait for it. False, with the reason, when the options do not
// name a broker that can be used (nothing is published then; the start ends).
// The version goes into Home Assistant's discovery.
bool OpenReadingPublisher(const TCommandLine& line, const AnsiString& version, AnsiString& reason);
// Starts connecting, with the status topic of the port polled; the meter is
// stale after staleMilliseconds without a reading.
void StartReadingPublisher(TComPortNumber port, unsigned staleMilliseconds);
// Sends what still waits and "offline", then ends publishing.
void CloseReadingPublisher();

// Hands one accepted reading, in tenths of a decibel, to every sink, with
// whether the digits can show it.
void HandOnReading(int reading, bool inRange, TComPortNumber port);
// The port polled from now on, chosen in the port menu: the published status
// and last will move to it.
void HandOnPortInUse(TComPortNumber port);
// Whether readings come from the meter (in range or not), or none came for
// the stale time.
void HandOnMeterAnswering(bool answering);
