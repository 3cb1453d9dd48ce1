// The reading log: local time, level, register value and port of each
// accepted reading, one CSV line each.
#include "app/ReadingLog.h"

#include "platform/vcl/SysUtils.h"
#include "platform/win32/LineFile.h"
#include "platform/win32/WinTime.h"

namespace {

const char LogHeader[] = "time,level_dB,register,port";

std::unique_ptr<TLineFile> ReadingLog;
AnsiString ReadingLogPath;

void GiveUpReadingLog(const AnsiString& Reason) {
    WriteStandardError("krx45d: reading log " + ReadingLogPath + ": " + Reason + "; going on without it\n");
    ReadingLog.reset();
}

void WriteLogLine(const AnsiString& Line) {
    AnsiString Reason;
    if (!ReadingLog->WriteLine(Line, Reason))
        GiveUpReadingLog(Reason);
}

}  // namespace

AnsiString DecibelText(int Reading) { return IntToStr(Reading / 10) + "." + IntToStr(Reading % 10); }

void OpenReadingLog(const AnsiString& Path) {
    ReadingLogPath = Path;
    AnsiString Reason;
    ReadingLog = TLineFile::Open(Path, Reason);
    if (!ReadingLog)
        GiveUpReadingLog(Reason);
    else if (ReadingLog->Empty())
        WriteLogLine(LogHeader);
}

void LogReading(int Reading, TComPortNumber Port) {
    if (ReadingLog)
        WriteLogLine(LocalTimeISO8601() + "," + DecibelText(Reading) + "," + IntToStr(Reading) + ",COM" +
                     IntToStr(static_cast<int>(Port) + 1));
}
