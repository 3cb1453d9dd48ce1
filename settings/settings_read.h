// The bytes of the settings file, read the way the settings take them.
#pragma once

#include <optional>

#include "platform/vcl/System.h"

// The whole file in one read: exactly the bytes that read returned. Nothing
// when the file cannot be opened, sized or read.
std::optional<AnsiString> ReadSettingsFile(const AnsiString& path);
