// One reading as a line of the reading log, "time,level_dB,register,port",
// such as "2026-12-17T09:41:07.112+01:00,65.4,654,COM9": what is written and
// what is read back.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace records {

// The log's first line.
constexpr std::string_view LogHeader = "time,level_dB,register,port";
constexpr std::size_t LogFields = 4;

// A level in tenths of a dB as the log and the published payload write it:
// 654 -> "65.4", 7 -> "0.7".
std::string LevelText(int tenths);

// time,level,register,port without a line end.
std::string LogLine(std::string_view time, int tenths, std::string_view port);

// The readout's ports: COM1 to COM16, as its port table offers them.
constexpr int FirstComPort = 1;
constexpr int LastComPort = 16;

// A meter's name in the log's port column and the published topics: COMn of
// the readout's ports (no leading zero), or 1 to 32 ASCII letters, digits,
// '-' and '_' not starting with '-' that do not look like a COM port.
constexpr std::size_t MeterNameLength = 32;
bool IsMeterName(std::string_view name);

}  // namespace records
