// The whole settings file as bytes, through the VCL's file calls.
#include "settings/settings_read.h"

#include <cstdint>

#include "platform/vcl/SysUtils.h"

std::optional<AnsiString> ReadSettingsFile(const AnsiString& path) {
    const int handle = FileOpen(path, fmOpenRead);
    if (handle < 0)
        return std::nullopt;
    std::optional<AnsiString> bytes;
    const std::int64_t size = FileSeek(handle, 0, 2);
    // The seek to the end gives the size but leaves the position there, so without this rewind the
    // read would return no bytes.
    if (size >= 0 && size <= INT32_MAX && FileSeek(handle, 0, 0) == 0) {
        AnsiString buffer(static_cast<std::size_t>(size), '\0');
        const int got = FileRead(handle, buffer.data(), static_cast<unsigned>(size));
        if (got >= 0) {
            // Cuts the NUL padding a short read leaves; an empty file gives an empty string, not
            // nullopt.
            buffer.resize(static_cast<std::size_t>(got));
            bytes = std::move(buffer);
        }
    }
    FileClose(handle);
    return bytes;
}
