// Stand-ins for what pseudo-terminals lack (modem lines, line errors), so
// that tests can drive the serial layer on them.
#pragma once

#include <optional>
#include <string>

#include "platform/win32/WinComm.h"

// While set, GetCommModemStatus reports these MS_ bits on every open port.
void SetModemStatusForTesting(std::optional<DWORD> status);

// The next ClearCommError on an open port reports these CE_ bits as well, once.
void RaiseCommErrorsForTesting(DWORD errors);

// The DTR and RTS levels last asked of the open port with this name ("COM1"),
// both false when no such port is open.
struct TModemControlLines {
    bool dtr;
    bool rts;
};
TModemControlLines ModemControlForTesting(const char* portName);

// The line settings the open port with this name holds for its device; a
// pseudo-terminal itself keeps neither the byte size nor parity.
DCB CommStateForTesting(const char* portName);

// How many times the open port with this name has looked for its lost
// device again (at most one look per pause, however often it is used).
unsigned ReopenAttemptsForTesting(const char* portName);

// How many WriteFile calls the open port with this name has had.
unsigned WriteCallsForTesting(const char* portName);

// The line ReportCommOpenFailure writes when opening the port at this device
// path failed with this errno value.
std::string CommOpenFailureLine(const std::string& portName, const std::string& devicePath, int error);
// The line ReportCommFailure writes.
std::string CommFailureLine(const std::string& portName, const std::string& devicePath, const std::string& what,
                            const std::string& reason);
