// TEMPORARY STUB: replaced by the real helpers.
#include "SysUtils.h"
#include <string>
AnsiString IntToStr(int value) { return std::to_string(value); }
int StrToInt(const AnsiString& text) { return std::stoi(text); }
bool TryStrToInt(const AnsiString&, int&) { return false; }
AnsiString GetCurrentDir() { return "."; }
int FileOpen(const AnsiString&, unsigned) { return -1; }
std::int64_t FileSeek(int, std::int64_t, int) { return -1; }
int FileRead(int, void*, unsigned) { return -1; }
void FileClose(int) {}
