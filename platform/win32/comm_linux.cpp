// The Win32 serial calls over Linux terminal devices.
//
// COMn is the entry COMn of $XDG_CONFIG_HOME/krx45d/ports/ (usually a symbolic
// link to a device) or, without such an entry, /dev/ttyS(n-1). A handle
// outlives its device: when the device goes away, calls fail quietly, and the
// first call once it is back at the path it was first opened at reopens it
// with the handle's line settings and modem lines.
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>

#include "platform/win32/CommLine.h"
#include "platform/win32/CommTesting.h"
#include "platform/win32/Milestones.h"
#include "platform/win32/WinComm.h"
#include "platform/win32/WireTime.h"

namespace {

// Received bytes the handle may hold beyond the line discipline's own 4095.
constexpr std::size_t InputQueueLimit = 65536;
// A 10 ms status tick must not try to reopen a missing device at every call.
constexpr long ReopenIntervalMs = 200;
// Tolerance of a UART for a rate other than its own: a device that runs
// further from the rate asked for has refused it.
constexpr double RateTolerance = 0.03;
// How long a read that wants more than has come waits for the next byte.
constexpr int QuietLineMs = 100;

struct CommPort {
    std::string name;
    int number = 0;
    // Fixed at the first open: a lost device is looked for only here.
    std::string path;
    int accessMode = O_RDWR;
    bool exclusive = true;
    int fd = -1;  // -1 while the device is away
    // The line settings the device had before this handle's open.
    SavedCommLine originalLine{};
    bool haveOriginalLine = false;
    DCB dcb{};
    bool dtr = false;
    bool rts = false;
    std::deque<std::uint8_t> input;
    serial_icounter_struct counts{};
    bool haveCounts = false;
    // False once the driver has said that it keeps no error counters.
    bool countsKept = true;
    long lastReopenMs = -ReopenIntervalMs;
    unsigned reopenAttempts = 0;
    unsigned writeCalls = 0;
    // Set once a device that came back would not take the handle's settings,
    // until one does.
    bool setUpFailureReported = false;
    // Why the last call on the handle failed, for ReportCommFailure: the
    // text, or the errno value when the text is empty. An errno value alone
    // costs no allocation on the status calls made every tick.
    std::string failureText;
    int failureErrno = 0;
};

// Why the last open of a port failed, for ReportCommOpenFailure.
struct OpenFailure {
    std::string name;
    std::string path;
    int error = 0;
};
OpenFailure LastOpenFailure;

// Why the last close that failed did, for ReportCommCloseFailure: the handle
// is gone by then.
struct CloseFailure {
    std::string name;
    std::string path;
    std::string reason;
};
CloseFailure LastCloseFailure;

std::unordered_set<CommPort*>& OpenPorts() {
    static std::unordered_set<CommPort*> ports;
    return ports;
}

// The open port with this name, for the tests' look inside; null when none is.
const CommPort* OpenPortNamed(const char* portName) {
    for (const CommPort* port : OpenPorts())
        if (port->name == portName)
            return port;
    return nullptr;
}

std::optional<DWORD> SimulatedModemStatus;
DWORD RaisedErrors = 0;

CommPort* PortOf(HANDLE handle) {
    auto* port = static_cast<CommPort*>(handle);
    return OpenPorts().count(port) ? port : nullptr;
}

long NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

// 1 ... 16 for "COM1" ... "COM16", else 0.
int PortNumber(const char* name) {
    if (name == nullptr || std::strncmp(name, "COM", 3) != 0)
        return 0;
    const char* digits = name + 3;
    const std::size_t length = std::strlen(digits);
    const auto isDigit = [](unsigned char c) { return std::isdigit(c) != 0; };
    if (length < 1 || length > 2 || digits[0] == '0' || !std::all_of(digits, digits + length, isDigit))
        return 0;
    const int number = std::atoi(digits);
    return number <= 16 ? number : 0;
}

std::string PortsFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/')
        return std::string(config) + "/krx45d/ports";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return std::string(home) + "/.config/krx45d/ports";
    return {};
}

std::string DevicePath(const CommPort& port) {
    const std::string folder = PortsFolder();
    if (!folder.empty()) {
        const std::string entry = folder + "/" + port.name;
        struct stat info {};
        if (lstat(entry.c_str(), &info) == 0)
            return entry;
    }
    return "/dev/ttyS" + std::to_string(port.number - 1);
}

// Opening does not wait for carrier, and the descriptor stays non-blocking so
// that no transfer waits longer than it chooses to. Exclusive use is a lock
// on the open device: the kernel lets go of it with the descriptor, however
// the holder ends, while a terminal's exclusive flag outlives a holder killed
// on a pseudo-terminal and refuses every later opener.
int OpenDevice(CommPort& port) {
    const int fd = open(port.path.c_str(), port.accessMode | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (port.exclusive && flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// Keeps the line settings the device had, to be put back at the close, and
// makes the line carry raw bytes; false, with errno, when it does not.
bool MakeRaw(CommPort& port) {
    port.haveOriginalLine = SaveCommLine(port.fd, port.originalLine);
    return MakeCommLineRaw(port.fd);
}

void WriteErrorLine(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

bool IsLoss(int error) { return error == EIO || error == ENXIO || error == ENODEV || error == EBADF; }

bool HungUp(int fd) {
    pollfd state{fd, 0, 0};
    return poll(&state, 1, 0) > 0 && (state.revents & (POLLHUP | POLLERR | POLLNVAL));
}

// The device went away or is let go: its descriptor is closed, and with it
// the lock.
void ForgetDevice(CommPort& port) {
    close(port.fd);
    port.fd = -1;
    port.input.clear();
    port.haveCounts = false;
    port.countsKept = true;
}

void NoteFailure(CommPort& port, std::string reason) { port.failureText = std::move(reason); }

void NoteErrno(CommPort& port) {
    port.failureErrno = errno;
    port.failureText.clear();
}

std::string FailureOf(const CommPort& port) {
    return port.failureText.empty() ? std::strerror(port.failureErrno) : port.failureText;
}

// Line errors since the last call, from the driver's counters where it keeps them.
DWORD NewLineErrors(CommPort& port) {
    serial_icounter_struct now{};
    if (!port.countsKept)
        return 0;
    if (ioctl(port.fd, TIOCGICOUNT, &now) != 0) {
        port.countsKept = errno != ENOTTY && errno != EINVAL;
        return 0;
    }
    DWORD errors = 0;
    if (port.haveCounts) {
        if (now.frame != port.counts.frame)
            errors |= CE_FRAME;
        if (now.overrun != port.counts.overrun)
            errors |= CE_OVERRUN;
        if (now.parity != port.counts.parity)
            errors |= CE_RXPARITY;
        if (now.brk != port.counts.brk)
            errors |= CE_BREAK;
        if (now.buf_overrun != port.counts.buf_overrun)
            errors |= CE_RXOVER;
    }
    port.counts = now;
    port.haveCounts = true;
    return errors;
}

// A driver that cannot run at a rate keeps another one and still reports
// success: only reading the line back tells.
bool RateTaken(CommPort& port, DWORD asked) {
    DCB held = port.dcb;
    if (!ReadCommLine(port.fd, held)) {
        NoteErrno(port);
        return false;
    }
    const double off = std::abs(static_cast<double>(held.BaudRate) - asked) / asked;
    if (off <= RateTolerance)
        return true;
    NoteFailure(port, "the device runs at " + std::to_string(held.BaudRate) + " baud, not " + std::to_string(asked));
    return false;
}

// The device back at its path gets the handle's line settings and modem
// lines; false, with the reason noted, when it does not take them.
bool SetUpReturnedDevice(CommPort& port) {
    if (MakeRaw(port) && WriteCommLine(port.fd, port.dcb) && SetCommModemLine(port.fd, TIOCM_DTR, port.dtr) &&
        SetCommModemLine(port.fd, TIOCM_RTS, port.rts))
        return RateTaken(port, port.dcb.BaudRate);
    NoteErrno(port);
    return false;
}

// A device that is back but will not take the handle's settings is not used:
// at another rate it would only give wrong bytes. It is looked for again
// like a missing one; the user hears of it once until a reopen works.
void Reopen(CommPort& port) {
    const long now = NowMs();
    if (now - port.lastReopenMs < ReopenIntervalMs)
        return;
    port.lastReopenMs = now;
    ++port.reopenAttempts;
    const int fd = OpenDevice(port);
    if (fd < 0)
        return;
    // The entry may lead elsewhere by now; only a terminal takes the port's place.
    if (!IsCommTerminal(fd)) {
        close(fd);
        return;
    }
    port.fd = fd;
    if (!SetUpReturnedDevice(port)) {
        if (!port.setUpFailureReported)
            WriteErrorLine(CommFailureLine(port.name, port.path, "back, but not set up", FailureOf(port)));
        port.setUpFailureReported = true;
        ForgetDevice(port);
        return;
    }
    port.setUpFailureReported = false;
    NewLineErrors(port);
}

// The descriptor to work on, looked at for a hang-up first and reopened when
// the device is back; -1 while the device is away.
int DescriptorCheckedForHangUp(CommPort& port) {
    if (port.fd >= 0 && HungUp(port.fd))
        ForgetDevice(port);
    if (port.fd < 0)
        Reopen(port);
    if (port.fd < 0)
        NoteFailure(port, "the device is gone");
    return port.fd;
}

void LoseOnError(CommPort& port) {
    NoteErrno(port);
    if (IsLoss(errno))
        ForgetDevice(port);
}

// The descriptor as held, without the look for a hang-up: for the status
// calls made often (the waiting count, the modem lines), whose request itself
// fails on a device that went away; only a missing device is looked for again.
int DescriptorAsHeld(CommPort& port) { return port.fd >= 0 ? port.fd : DescriptorCheckedForHangUp(port); }

// Moves what the line discipline holds into the handle's own queue, so that
// more than its 4095 bytes can be waiting.
void Drain(CommPort& port) {
    std::uint8_t chunk[4096];
    while (port.fd >= 0 && port.input.size() < InputQueueLimit) {
        int ready = 0;
        if (ioctl(port.fd, TIOCINQ, &ready) != 0) {
            LoseOnError(port);
            return;
        }
        if (ready <= 0)
            return;
        const std::size_t wanted =
            std::min({static_cast<std::size_t>(ready), sizeof chunk, InputQueueLimit - port.input.size()});
        const ssize_t got = read(port.fd, chunk, wanted);
        if (got <= 0) {
            if (got < 0)
                LoseOnError(port);
            return;
        }
        port.input.insert(port.input.end(), chunk, chunk + got);
    }
}

bool ValidLineSettings(const DCB& dcb) {
    return dcb.BaudRate > 0 && dcb.ByteSize >= 5 && dcb.ByteSize <= 8 && dcb.Parity <= SPACEPARITY &&
           dcb.StopBits <= TWOSTOPBITS;
}

// Milliseconds that count bytes take on the wire at the handle's settings,
// at least 1 and at most a minute.
int WireTimeMs(const DCB& dcb, DWORD count) {
    return static_cast<int>(std::clamp<std::int64_t>(WireMilliseconds(dcb, count), 1, 60000));
}

// Waits for the descriptor to be ready for events within the time left;
// false when it was not, with the reason noted.
bool AwaitReady(CommPort& port, short events, long deadlineMs) {
    for (;;) {
        const long left = deadlineMs - NowMs();
        pollfd state{port.fd, events, 0};
        const int ready = poll(&state, 1, static_cast<int>(std::max(left, 0L)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0) {
            LoseOnError(port);
            return false;
        }
        if (ready == 0)
            return false;
        if (state.revents & (POLLHUP | POLLERR | POLLNVAL)) {
            NoteFailure(port, "the device hung up");
            ForgetDevice(port);
            return false;
        }
        return true;
    }
}

}  // namespace

HANDLE CreateFileA(const char* fileName, DWORD desiredAccess, DWORD shareMode, void*, DWORD creationDisposition, DWORD,
                   HANDLE) {
    const int number = PortNumber(fileName);
    const bool reads = desiredAccess & GENERIC_READ;
    const bool writes = desiredAccess & GENERIC_WRITE;
    if (number == 0 || creationDisposition != OPEN_EXISTING || (!reads && !writes))
        return INVALID_HANDLE_VALUE;

    auto port = std::make_unique<CommPort>();
    port->name = fileName;
    port->number = number;
    port->path = DevicePath(*port);
    port->accessMode = reads && writes ? O_RDWR : reads ? O_RDONLY : O_WRONLY;
    port->exclusive = shareMode == 0;
    port->fd = OpenDevice(*port);
    port->dcb.DCBlength = sizeof(DCB);
    // Something other than a terminal opens here and is turned down by
    // SetupComm, as it has no line to set up.
    const bool terminal = port->fd >= 0 && IsCommTerminal(port->fd);
    if (port->fd < 0 || (terminal && !(MakeRaw(*port) && ReadCommLine(port->fd, port->dcb)))) {
        LastOpenFailure = {port->name, port->path, errno};
        if (port->fd >= 0)
            close(port->fd);
        return INVALID_HANDLE_VALUE;
    }
    int lines = 0;
    if (ioctl(port->fd, TIOCMGET, &lines) == 0) {
        port->dtr = lines & TIOCM_DTR;
        port->rts = lines & TIOCM_RTS;
        port->dcb.fDtrControl = port->dtr ? 1 : 0;
        if (port->dcb.fRtsControl != RTS_CONTROL_HANDSHAKE)
            port->dcb.fRtsControl = port->rts ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
    }
    NewLineErrors(*port);
    OpenPorts().insert(port.get());
    return port.release();
}

// The device gets back the line settings it had before the open, as other
// programs on it expect; output not sent by now is dropped, so that the close
// does not wait on a line that takes no more bytes.
BOOL CloseHandle(HANDLE handle) {
    CommPort* port = PortOf(handle);
    if (port == nullptr)
        return FALSE;
    bool ok = true;
    if (port->fd >= 0) {
        // A device that has gone away meanwhile has no settings to put back.
        if ((!FlushCommLine(port->fd, false, true) ||
             (port->haveOriginalLine && !RestoreCommLine(port->fd, port->originalLine))) &&
            !IsLoss(errno)) {
            NoteErrno(*port);
            ok = false;
        }
        ForgetDevice(*port);
    }
    if (!ok)
        LastCloseFailure = {port->name, port->path, FailureOf(*port)};
    OpenPorts().erase(port);
    delete port;
    return ok ? TRUE : FALSE;
}

BOOL SetupComm(HANDLE handle, DWORD, DWORD) {
    CommPort* port = PortOf(handle);
    const int fd = port != nullptr ? DescriptorCheckedForHangUp(*port) : -1;
    if (fd >= 0 && IsCommTerminal(fd))
        return TRUE;
    if (port != nullptr)
        LastOpenFailure = {port->name, port->path, fd >= 0 ? ENOTTY : EIO};
    return FALSE;
}

BOOL PurgeComm(HANDLE handle, DWORD flags) {
    CommPort* port = PortOf(handle);
    if (port == nullptr || DescriptorCheckedForHangUp(*port) < 0)
        return FALSE;
    const bool input = flags & (PURGE_RXCLEAR | PURGE_RXABORT);
    const bool output = flags & (PURGE_TXCLEAR | PURGE_TXABORT);
    if (input)
        port->input.clear();
    if (FlushCommLine(port->fd, input, output))
        return TRUE;
    NoteErrno(*port);
    return FALSE;
}

// What the driver holds, over the handle's settings for what it does not
// keep; while the device is away, the settings kept for its return.
BOOL GetCommState(HANDLE handle, DCB* dcb) {
    CommPort* port = PortOf(handle);
    if (port == nullptr || dcb == nullptr)
        return FALSE;
    *dcb = port->dcb;
    const int fd = DescriptorCheckedForHangUp(*port);
    if (fd < 0 || ReadCommLine(fd, *dcb))
        return TRUE;
    NoteErrno(*port);
    return FALSE;
}

// While the device is away the settings are kept for its return.
BOOL SetCommState(HANDLE handle, DCB* dcb) {
    CommPort* port = PortOf(handle);
    if (port == nullptr || dcb == nullptr)
        return FALSE;
    if (!ValidLineSettings(*dcb)) {
        NoteFailure(*port, "no such line setting (" + std::to_string(dcb->BaudRate) + " baud, " +
                               std::to_string(dcb->ByteSize) + " data bits)");
        return FALSE;
    }
    const int fd = DescriptorCheckedForHangUp(*port);
    if (fd >= 0 && !WriteCommLine(fd, *dcb)) {
        NoteErrno(*port);
        return FALSE;
    }
    port->dcb = *dcb;
    if (dcb->fRtsControl == RTS_CONTROL_DISABLE || dcb->fRtsControl == RTS_CONTROL_ENABLE) {
        port->rts = dcb->fRtsControl == RTS_CONTROL_ENABLE;
        if (fd >= 0 && !SetCommModemLine(fd, TIOCM_RTS, port->rts)) {
            NoteErrno(*port);
            return FALSE;
        }
    }
    return fd >= 0 && RateTaken(*port, dcb->BaudRate);
}

BOOL ClearCommError(HANDLE handle, DWORD* errors, COMSTAT* stat) {
    DWORD found = 0;
    DWORD waiting = 0;
    BOOL ok = FALSE;
    CommPort* port = PortOf(handle);
    if (port != nullptr && DescriptorAsHeld(*port) >= 0) {
        Drain(*port);
        if (port->fd >= 0) {
            found = NewLineErrors(*port) | RaisedErrors;
            RaisedErrors = 0;
            ok = TRUE;
        }
        waiting = static_cast<DWORD>(port->input.size());
    }
    if (errors != nullptr)
        *errors = found;
    if (stat != nullptr)
        *stat = COMSTAT{0, waiting, 0};
    return ok;
}

BOOL GetCommModemStatus(HANDLE handle, DWORD* modemStatus) {
    CommPort* port = PortOf(handle);
    const int fd = port != nullptr ? DescriptorAsHeld(*port) : -1;
    if (fd < 0 || modemStatus == nullptr)
        return FALSE;
    if (SimulatedModemStatus) {
        *modemStatus = *SimulatedModemStatus;
        return TRUE;
    }
    int lines = 0;
    if (ioctl(fd, TIOCMGET, &lines) != 0) {
        LoseOnError(*port);
        return FALSE;
    }
    *modemStatus = ((lines & TIOCM_CTS) ? MS_CTS_ON : 0) | ((lines & TIOCM_DSR) ? MS_DSR_ON : 0) |
                   ((lines & TIOCM_RI) ? MS_RING_ON : 0) | ((lines & TIOCM_CD) ? MS_RLSD_ON : 0);
    return TRUE;
}

BOOL EscapeCommFunction(HANDLE handle, DWORD function) {
    CommPort* port = PortOf(handle);
    if (port == nullptr)
        return FALSE;
    int line = 0;
    bool on = false;
    switch (function) {
    case SETDTR:
        line = TIOCM_DTR;
        on = port->dtr = true;
        break;
    case CLRDTR:
        line = TIOCM_DTR;
        on = port->dtr = false;
        break;
    case SETRTS:
        line = TIOCM_RTS;
        on = port->rts = true;
        break;
    case CLRRTS:
        line = TIOCM_RTS;
        on = port->rts = false;
        break;
    default: return FALSE;
    }
    const int fd = DescriptorCheckedForHangUp(*port);
    if (fd < 0)
        return FALSE;
    if (SetCommModemLine(fd, line, on))
        return TRUE;
    NoteErrno(*port);
    return FALSE;
}

// Takes what the handle already holds, then waits for the rest until the line
// stays quiet for 100 ms.
BOOL ReadFile(HANDLE handle, void* buffer, DWORD count, DWORD* bytesRead, void*) {
    DWORD done = 0;
    BOOL ok = FALSE;
    CommPort* port = PortOf(handle);
    if (port != nullptr && buffer != nullptr && DescriptorCheckedForHangUp(*port) >= 0) {
        auto* bytes = static_cast<std::uint8_t*>(buffer);
        const DWORD held = static_cast<DWORD>(std::min<std::size_t>(count, port->input.size()));
        std::copy_n(port->input.begin(), held, bytes);
        port->input.erase(port->input.begin(), port->input.begin() + held);
        done = held;
        ok = TRUE;
        while (done < count) {
            const ssize_t got = read(port->fd, bytes + done, count - done);
            if (got > 0) {
                done += static_cast<DWORD>(got);
                continue;
            }
            if (got < 0 && errno == EINTR)
                continue;
            if (got == 0 || errno == EAGAIN) {
                if (AwaitReady(*port, POLLIN, NowMs() + QuietLineMs))
                    continue;
                ok = port->fd >= 0 || done > 0;
                break;
            }
            LoseOnError(*port);
            ok = done > 0;
            break;
        }
    }
    if (done > 0)
        ReportMilestone("read");
    if (bytesRead != nullptr)
        *bytesRead = done;
    return ok;
}

// Waits no longer than the bytes take on the wire: a line that does not take
// them by then (a far end that stopped reading, a handshake held off) fails
// the write instead of holding the caller.
BOOL WriteFile(HANDLE handle, const void* buffer, DWORD count, DWORD* bytesWritten, void*) {
    DWORD done = 0;
    BOOL ok = FALSE;
    CommPort* port = PortOf(handle);
    if (port != nullptr && (buffer != nullptr || count == 0) && DescriptorCheckedForHangUp(*port) >= 0) {
        const auto* bytes = static_cast<const std::uint8_t*>(buffer);
        const long deadlineMs = NowMs() + WireTimeMs(port->dcb, count);
        ok = TRUE;
        ++port->writeCalls;
        while (done < count) {
            const ssize_t put = write(port->fd, bytes + done, count - done);
            if (put > 0) {
                done += static_cast<DWORD>(put);
                continue;
            }
            if (put == 0)
                errno = EAGAIN;
            if (errno == EINTR || (errno == EAGAIN && AwaitReady(*port, POLLOUT, deadlineMs)))
                continue;
            if (errno == EAGAIN && port->fd >= 0)
                NoteFailure(*port, "the line took " + std::to_string(done) + " of " + std::to_string(count) +
                                       " bytes in " + std::to_string(WireTimeMs(port->dcb, count)) +
                                       " ms (the far end does not read)");
            else if (port->fd >= 0)
                LoseOnError(*port);
            ok = FALSE;
            break;
        }
    }
    if (bytesWritten != nullptr)
        *bytesWritten = done;
    return ok;
}

void SetModemStatusForTesting(std::optional<DWORD> status) { SimulatedModemStatus = status; }

void RaiseCommErrorsForTesting(DWORD errors) { RaisedErrors |= errors; }

TModemControlLines ModemControlForTesting(const char* portName) {
    const CommPort* port = OpenPortNamed(portName);
    return port ? TModemControlLines{port->dtr, port->rts} : TModemControlLines{false, false};
}

DCB CommStateForTesting(const char* portName) {
    const CommPort* port = OpenPortNamed(portName);
    return port ? port->dcb : DCB{};
}

namespace {

std::string CauseOf(int error) {
    switch (error) {
    case ENOTTY: return "not a serial device";
    case EWOULDBLOCK:
    case EBUSY: return "in use by another program";
    case EACCES:
    case EPERM:
        return std::string(std::strerror(error)) +
               " (add your user to the dialout group: sudo usermod -aG dialout $USER, then log in again)";
    default: return std::strerror(error);
    }
}

// The device path, and where it leads when it is a link.
std::string DeviceShown(const std::string& devicePath) {
    std::string device = devicePath;
    std::error_code linkError;
    const std::filesystem::path target = std::filesystem::read_symlink(devicePath, linkError);
    if (!linkError)
        device += " -> " + target.string();
    return device;
}

}  // namespace

std::string CommOpenFailureLine(const std::string& portName, const std::string& devicePath, int error) {
    return "krx45d: " + portName + " (" + DeviceShown(devicePath) + ") will not open: " + CauseOf(error);
}

std::string CommFailureLine(const std::string& portName, const std::string& devicePath, const std::string& what,
                            const std::string& reason) {
    return "krx45d: " + portName + " (" + DeviceShown(devicePath) + "): " + what + ": " + reason;
}

void ReportCommOpenFailure(const char* portName) {
    if (portName == nullptr || LastOpenFailure.name != portName)
        return;
    WriteErrorLine(CommOpenFailureLine(LastOpenFailure.name, LastOpenFailure.path, LastOpenFailure.error));
}

void ReportCommFailure(HANDLE handle, const char* what) {
    const CommPort* port = PortOf(handle);
    if (port != nullptr && what != nullptr)
        WriteErrorLine(CommFailureLine(port->name, port->path, what, FailureOf(*port)));
}

void ReportCommCloseFailure(const char* portName) {
    if (portName == nullptr || LastCloseFailure.name != portName)
        return;
    WriteErrorLine(
        CommFailureLine(LastCloseFailure.name, LastCloseFailure.path, "close failed", LastCloseFailure.reason));
    LastCloseFailure = {};
}

unsigned ReopenAttemptsForTesting(const char* portName) {
    const CommPort* port = OpenPortNamed(portName);
    return port ? port->reopenAttempts : 0;
}

unsigned WriteCallsForTesting(const char* portName) {
    const CommPort* port = OpenPortNamed(portName);
    return port ? port->writeCalls : 0;
}
