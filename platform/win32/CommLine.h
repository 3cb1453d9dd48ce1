// Line settings of a terminal device as a DCB. Kept in a translation unit of
// its own because the kernel's termios2 header clashes with <termios.h>.
#pragma once

#include "platform/win32/WinComm.h"

bool IsCommTerminal(int fd);

// Raw bytes in 8N1, no flow control, modem lines ignored, and reads that
// return at once with what has come.
bool MakeCommLineRaw(int fd);

// A terminal's whole line settings, kept to be put back as they were.
struct SavedCommLine {
    unsigned char bytes[64];
};
bool SaveCommLine(int fd, SavedCommLine& saved);
bool RestoreCommLine(int fd, const SavedCommLine& saved);

// Fills the members of the DCB that the line carries; the others stay as
// they are.
bool ReadCommLine(int fd, DCB& dcb);
bool WriteCommLine(int fd, const DCB& dcb);

bool FlushCommLine(int fd, bool input, bool output);

// Raises or lowers a modem line (TIOCM_DTR, TIOCM_RTS). A device without
// modem lines (a pseudo-terminal) has none to set and succeeds.
bool SetCommModemLine(int fd, int modemLine, bool on);

// For tests: while not 0, every line refuses its settings, its raw mode and
// its modem lines with this errno value, as a device that breaks down does;
// pseudo-terminals take them all.
void RefuseCommLineSettingsForTesting(int error);
