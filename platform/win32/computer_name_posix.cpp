/*
 * Fetches the host name, or the system's error text on failure.
 */
#include "platform/win32/ComputerName.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

bool GetComputerName(AnsiString& name, AnsiString& reason) {
    // The zeroed last byte, withheld from gethostname, keeps the name terminated.
    char buffer[HOST_NAME_MAX + 1] = {};
    if (gethostname(buffer, sizeof buffer - 1) != 0) {
        reason = std::strerror(errno);
        return false;
    }
    name = buffer;
    return true;
}
