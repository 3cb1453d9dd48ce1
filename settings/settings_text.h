// The settings lines of Init.ini: from the bytes of the file to the four
// settings fields.
#pragma once

#include <array>

#include "platform/vcl/Classes.h"

// The box that reading the settings calls for.
enum class SettingsBox { None, Empty, Alert };

// Port number, baud index, station ID and cycle, in the order of the lines.
using SettingsFields = std::array<int*, 4>;

struct SettingsRead {
    SettingsBox box = SettingsBox::None;
    // The fields stored, counted from the first.
    int fieldsRead = 0;
};

// Puts the bytes, up to the first NUL, into the lines, no further than the
// lines the fields use: the rest of a long file is not kept. The text is
// taken as editors save it: a UTF-8 byte-order mark at its start is skipped,
// a line ends at LF or CR LF, and spaces and tabs around a line's value do
// not belong to it. Empty when that leaves no line. Otherwise converts lines
// 1 to 4 in order, a missing line reading as empty, and stores each field as
// soon as its own line converts; Alert at the first line that does not
// convert, leaving it and the fields after it as they were.
SettingsRead ReadSettings(const AnsiString& bytes, TStrings& lines, const SettingsFields& fields);
