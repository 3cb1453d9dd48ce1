// Where an accepted reading goes besides the digits: the reading log and,
// when the command line asks for it, the MQTT broker.
#pragma once

#include "app/CommandLine.h"
#include "comm/Comm.h"

// Prepares publishing to the broker the command line names; readings handed
// on from now on wait for it. False, with the reason, when the options do not
// name a broker that can be used.
bool OpenReadingPublisher(const TCommandLine& line, AnsiString& reason);
// Starts connecting, with the status topic of the port polled.
void StartReadingPublisher(TComPortNumber port);
// Sends what still waits and "offline", then ends publishing.
void CloseReadingPublisher();

// Hands one accepted reading, in tenths of a decibel, to every sink.
void HandOnReading(int reading, TComPortNumber port);
// The port polled from now on, chosen in the port menu: the published status
// and last will move to it.
void HandOnPortInUse(TComPortNumber port);
// Whether the readout is live or stale, as the dimmed digits show it.
void HandOnReadoutLive(bool live);
