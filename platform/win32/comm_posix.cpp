// TEMPORARY STUB: replaced by the termios implementation.
#include "WinComm.h"
// An open fails with INVALID_HANDLE_VALUE, not null, so callers must compare against that value.
HANDLE CreateFileA(const char*, DWORD, DWORD, void*, DWORD, DWORD, HANDLE) { return INVALID_HANDLE_VALUE; }
BOOL CloseHandle(HANDLE) { return FALSE; }
BOOL SetupComm(HANDLE, DWORD, DWORD) { return FALSE; }
BOOL PurgeComm(HANDLE, DWORD) { return FALSE; }
BOOL GetCommState(HANDLE, DCB*) { return FALSE; }
BOOL SetCommState(HANDLE, DCB*) { return FALSE; }
// Neither the error flags nor the COMSTAT is written, so after FALSE both still hold whatever the
// caller put there.
BOOL ClearCommError(HANDLE, DWORD*, COMSTAT*) { return FALSE; }
BOOL GetCommModemStatus(HANDLE, DWORD*) { return FALSE; }
BOOL EscapeCommFunction(HANDLE, DWORD) { return FALSE; }
BOOL ReadFile(HANDLE, void*, DWORD, DWORD*, void*) { return FALSE; }
BOOL WriteFile(HANDLE, const void*, DWORD, DWORD*, void*) { return FALSE; }
