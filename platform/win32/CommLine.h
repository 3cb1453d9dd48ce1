// Line settings of a terminal device as a DCB. Kept in a translation unit of
// its own because the kernel's termios2 header clashes with <termios.h>.
#pragma once

#include "platform/win32/WinComm.h"

bool IsCommTerminal(int fd);

// Raw bytes in 8N1, no flow control, modem lines ignored, and reads that wait
// at most 100 ms for the next byte.
bool MakeCommLineRaw(int fd);

// Fills the members of the DCB that the line carries; the others stay as
// they are.
bool ReadCommLine(int fd, DCB& dcb);
bool WriteCommLine(int fd, const DCB& dcb);

bool FlushCommLine(int fd, bool input, bool output);
