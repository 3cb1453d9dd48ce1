// The reading log: local time, level, register value and port of each
// accepted reading, one CSV line each.
#include "app/ReadingLog.h"

#include "platform/vcl/SysUtils.h"
#include "platform/win32/LineFile.h"
#include "platform/win32/WinTime.h"

namespace {

// Logging is on while ReadingLog is non-null: opening sets it, and the first failed open or write
// reports the reason and clears it, so later readings are skipped silently.
const char LogHeader[] = "time,level_dB,register,port";

std::unique_ptr<TLineFile> ReadingLog;
AnsiString ReadingLogPath;

void GiveUpReadingLog(const AnsiString& reason) {
    WriteStandardError("krx45d: reading log " + ReadingLogPath + ": " + reason + "; going on without it\n");
    ReadingLog.reset();
}

// Needs an open log; a failed write leaves ReadingLog null on return.
void WriteLogLine(const AnsiString& line) {
    AnsiString reason;
    if (!ReadingLog->WriteLine(line, reason))
        GiveUpReadingLog(reason);
}

}  // namespace

// Tenths to text: 654 gives "65.4", 5 gives "0.5".
AnsiString DecibelText(int reading) { return IntToStr(reading / 10) + "." + IntToStr(reading % 10); }

// A file that already has content gets no second header. The path is stored first because the
// failure message names it.
void OpenReadingLog(const AnsiString& path) {
    ReadingLogPath = path;
    AnsiString reason;
    ReadingLog = TLineFile::Open(path, reason);
    if (!ReadingLog)
        GiveUpReadingLog(reason);
    else if (ReadingLog->Empty())
        WriteLogLine(LogHeader);
}

// The port's value counts from 0, so 8 is written as COM9.
void LogReading(int reading, TComPortNumber port) {
    if (ReadingLog)
        WriteLogLine(LocalTimeISO8601() + "," + DecibelText(reading) + "," + IntToStr(reading) + ",COM" +
                     IntToStr(static_cast<int>(port) + 1));
}
