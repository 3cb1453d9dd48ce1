// DCB members onto termios2, so that rates outside the B-constants (100,
// 14400, 56000) can be set with BOTHER.
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>

#include "platform/win32/CommLine.h"

namespace {

// What the tests have the line refuse, or 0.
int RefusedLineError = 0;

// Sets errno as a failing ioctl would, so callers read the reason in the same place either way.
bool Refused() {
    if (RefusedLineError == 0)
        return false;
    errno = RefusedLineError;
    return true;
}

// The refusal is tested first, so a refused line keeps its settings untouched.
bool SetLine(int fd, const termios2& line) { return !Refused() && ioctl(fd, TCSETS2, &line) == 0; }

struct StandardRate {
    DWORD rate;
    unsigned code;
};

// The B-constants are bit codes, not numbers of baud, so SetRate and RateOf both have to search
// this table, in opposite directions.
constexpr StandardRate StandardRates[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

// A rate found in the table sets its own code: 9600 gives B9600. Any other keeps BOTHER: 14400 is
// not listed, so the driver takes the number from c_ospeed.
void SetRate(termios2& line, DWORD rate) {
    unsigned code = BOTHER;
    for (const StandardRate& standard : StandardRates)
        if (standard.rate == rate)
            code = standard.code;
    // Input bits 0: input runs at the output rate.
    line.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    line.c_cflag |= code;
    line.c_ispeed = rate;
    line.c_ospeed = rate;
}

// The rate as the driver runs the line: the code in the flags, or the
// number itself with BOTHER.
DWORD RateOf(const termios2& line) {
    const unsigned code = line.c_cflag & CBAUD;
    if (code == BOTHER)
        return line.c_ospeed;
    for (const StandardRate& standard : StandardRates)
        if (standard.code == code)
            return standard.rate;
    // A code outside the table, such as B0, is reported as rate 0.
    return 0;
}

unsigned SizeFlag(std::uint8_t byteSize) {
    switch (byteSize) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    // Sizes other than 5 to 7 are not rejected; 0 or 9 also sets eight data bits.
    default: return CS8;
    }
}

std::uint8_t ByteSizeOf(unsigned cflag) {
    switch (cflag & CSIZE) {
    case CS5: return 5;
    case CS6: return 6;
    case CS7: return 7;
    default: return 8;
    }
}

// CMSPAR turns the parity bit into a constant one, and PARODD then selects its level: set for
// mark, clear for space.
unsigned ParityFlags(std::uint8_t parity) {
    switch (parity) {
    case ODDPARITY: return PARENB | PARODD;
    case EVENPARITY: return PARENB;
    case MARKPARITY: return PARENB | CMSPAR | PARODD;
    case SPACEPARITY: return PARENB | CMSPAR;
    default: return 0;
    }
}

std::uint8_t ParityOf(unsigned cflag) {
    // PARENB is tested first because PARODD and CMSPAR mean nothing while parity is off.
    if (!(cflag & PARENB))
        return NOPARITY;
    if (cflag & CMSPAR)
        return (cflag & PARODD) ? MARKPARITY : SPACEPARITY;
    return (cflag & PARODD) ? ODDPARITY : EVENPARITY;
}

void SetFlag(tcflag_t& flags, tcflag_t flag, bool on) {
    if (on)
        flags |= flag;
    else
        flags &= ~flag;
}

}  // namespace

// Only a terminal answers TCGETS2, so a regular file or a pipe gives false.
bool IsCommTerminal(int fd) {
    termios2 line{};
    return ioctl(fd, TCGETS2, &line) == 0;
}

// Changes the settings the line already has, so the rate stays as it was.
bool MakeCommLineRaw(int fd) {
    termios2 line{};
    if (ioctl(fd, TCGETS2, &line) != 0)
        return false;
    line.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK);
    line.c_oflag &= ~OPOST;
    line.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    line.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    line.c_cflag |= CS8 | CREAD | CLOCAL;
    // With ICANON off, a minimum of 0 and a time of 0 make a read return at once, with 0 bytes
    // when nothing has come.
    line.c_cc[VMIN] = 0;
    line.c_cc[VTIME] = 0;
    return SetLine(fd, line);
}

bool ReadCommLine(int fd, DCB& dcb) {
    termios2 line{};
    if (ioctl(fd, TCGETS2, &line) != 0)
        return false;
    dcb.BaudRate = RateOf(line);
    dcb.fBinary = 1;
    dcb.ByteSize = ByteSizeOf(line.c_cflag);
    dcb.Parity = ParityOf(line.c_cflag);
    // CSTOPB cannot tell 1.5 stop bits from two, so the caller's value decides and must be
    // initialized: with the flag set, ONE5STOPBITS stays, while ONESTOPBIT becomes TWOSTOPBITS.
    if (!(line.c_cflag & CSTOPB))
        dcb.StopBits = ONESTOPBIT;
    else if (dcb.StopBits != ONE5STOPBITS)
        dcb.StopBits = TWOSTOPBITS;
    dcb.fParity = (line.c_iflag & INPCK) ? 1 : 0;
    dcb.fOutxCtsFlow = (line.c_cflag & CRTSCTS) ? 1 : 0;
    // Without CRTSCTS the line does not show whether RTS is held on or off, so fRtsControl keeps
    // the caller's value.
    if (line.c_cflag & CRTSCTS)
        dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
    dcb.fOutX = (line.c_iflag & IXON) ? 1 : 0;
    dcb.fInX = (line.c_iflag & IXOFF) ? 1 : 0;
    dcb.XonChar = static_cast<char>(line.c_cc[VSTART]);
    dcb.XoffChar = static_cast<char>(line.c_cc[VSTOP]);
    return true;
}

// Starts from the current settings, so what the DCB does not carry, such as CLOCAL, VMIN and the
// raw mode from MakeCommLineRaw, survives the change.
bool WriteCommLine(int fd, const DCB& dcb) {
    termios2 line{};
    if (ioctl(fd, TCGETS2, &line) != 0)
        return false;
    SetRate(line, dcb.BaudRate);
    // The old bits must go first: changing from 8 to 7 data bits by OR alone would leave CS8 set.
    line.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
    line.c_cflag |= SizeFlag(dcb.ByteSize) | ParityFlags(dcb.Parity);
    // Linux has no 1.5 stop bits: both ONE5STOPBITS and TWOSTOPBITS give two
    // (a 16550 sends 1.5 for two with five data bits).
    SetFlag(line.c_cflag, CSTOPB, dcb.StopBits != ONESTOPBIT);
    // One flag covers both directions of the RTS/CTS handshake.
    SetFlag(line.c_cflag, CRTSCTS, dcb.fOutxCtsFlow || dcb.fRtsControl == RTS_CONTROL_HANDSHAKE);
    SetFlag(line.c_iflag, INPCK, dcb.fParity);
    SetFlag(line.c_iflag, IXON, dcb.fOutX);
    SetFlag(line.c_iflag, IXOFF, dcb.fInX);
    line.c_cc[VSTART] = static_cast<cc_t>(dcb.XonChar);
    line.c_cc[VSTOP] = static_cast<cc_t>(dcb.XoffChar);
    return SetLine(fd, line);
}

// SavedCommLine has a fixed size because its header cannot name termios2; a larger structure stops
// the build here instead of overrunning the bytes in SaveCommLine.
static_assert(sizeof(termios2) <= sizeof(SavedCommLine::bytes));

bool SaveCommLine(int fd, SavedCommLine& saved) {
    termios2 line{};
    if (ioctl(fd, TCGETS2, &line) != 0)
        return false;
    std::memcpy(saved.bytes, &line, sizeof line);
    return true;
}

// Calls ioctl directly rather than SetLine, so a refusal set for tests does not keep the old
// settings from being put back.
bool RestoreCommLine(int fd, const SavedCommLine& saved) {
    termios2 line{};
    std::memcpy(&line, saved.bytes, sizeof line);
    return ioctl(fd, TCSETS2, &line) == 0;
}

bool FlushCommLine(int fd, bool input, bool output) {
    // TCFLSH has no value for neither queue, so that request succeeds without touching the
    // descriptor.
    if (!input && !output)
        return true;
    const int queues = input && output ? TCIOFLUSH : input ? TCIFLUSH : TCOFLUSH;
    return ioctl(fd, TCFLSH, queues) == 0;
}

bool SetCommModemLine(int fd, int modemLine, bool on) {
    if (Refused())
        return false;
    // TIOCMBIS and TIOCMBIC change only the named bit, so setting DTR leaves RTS alone. errno is
    // looked at only after ioctl has failed: ENOTTY and EINVAL count as success, while an error
    // such as EIO gives false.
    return ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &modemLine) == 0 || errno == ENOTTY || errno == EINVAL;
}

void RefuseCommLineSettingsForTesting(int error) { RefusedLineError = error; }
