// TEMPORARY STUB: replaced by the real file search.
#include "WinFile.h"
HANDLE FindFirstFileA(const char*, WIN32_FIND_DATAA*) { return INVALID_HANDLE_VALUE; }
BOOL FindClose(HANDLE) { return FALSE; }
