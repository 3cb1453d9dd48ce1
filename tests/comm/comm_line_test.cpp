// Line settings as the device holds them, set while open and while closed.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <functional>

#include "comm_fixture.h"
#include "platform/win32/CommTesting.h"

namespace {

// One setting: the call that makes it and the check of its result. The same case runs on an open
// port and on a closed one, so the check must not depend on when the setting was made.
struct LineCase {
    const char* name;
    std::function<void(TComm&)> set;
    // The device's termios and rate, and the settings the port holds for it.
    std::function<void(const termios&, unsigned speed, const DCB&)> check;
};

// A pseudo-terminal keeps the odd and stick bits but drops PARENB itself.
void ExpectParity(const termios& line, const DCB& dcb, std::uint8_t parity, tcflag_t flags) {
    EXPECT_EQ(dcb.Parity, parity);
    // Choosing a parity does not switch on the checking of received bytes: fParity stays 0 in the
    // held settings and INPCK stays clear on the device.
    EXPECT_EQ(dcb.fParity, 0u);
    // The two bits tell the four parities apart: odd is PARODD, mark is PARODD with CMSPAR, space
    // is CMSPAR alone, and even is neither.
    EXPECT_EQ(line.c_cflag & (PARODD | CMSPAR), flags);
    EXPECT_FALSE(line.c_iflag & INPCK);
}

// The rates 100, 14400 and 56000 have no B constant in termios, so they show that a rate is passed
// on as a plain number. Data bits are checked only in the settings the port holds, because a
// pseudo-terminal does not keep the byte size.
const LineCase LineCases[] = {
    {"Rate100", [](TComm& c) { c.SetBaudRate(100); },
     [](const termios&, unsigned s, const DCB&) { EXPECT_EQ(s, 100u); }},
    {"Rate14400", [](TComm& c) { c.SetBaudRate(14400); },
     [](const termios&, unsigned s, const DCB&) { EXPECT_EQ(s, 14400u); }},
    {"Rate56000", [](TComm& c) { c.SetBaudRate(56000); },
     [](const termios&, unsigned s, const DCB&) { EXPECT_EQ(s, 56000u); }},
    {"Rate9600", [](TComm& c) { c.SetBaudRate(9600); },
     [](const termios&, unsigned s, const DCB&) { EXPECT_EQ(s, 9600u); }},
    {"DataBits5", [](TComm& c) { c.SetDataBits(DB5); },
     [](const termios&, unsigned, const DCB& d) { EXPECT_EQ(d.ByteSize, 5); }},
    {"DataBits7", [](TComm& c) { c.SetDataBits(DB7); },
     [](const termios&, unsigned, const DCB& d) { EXPECT_EQ(d.ByteSize, 7); }},
    {"ParityOdd", [](TComm& c) { c.SetParity(TParity::Odd); },
     [](const termios& l, unsigned, const DCB& d) { ExpectParity(l, d, ODDPARITY, PARODD); }},
    {"ParityEven", [](TComm& c) { c.SetParity(TParity::Even); },
     [](const termios& l, unsigned, const DCB& d) { ExpectParity(l, d, EVENPARITY, 0); }},
    {"ParityMark", [](TComm& c) { c.SetParity(TParity::Mark); },
     [](const termios& l, unsigned, const DCB& d) { ExpectParity(l, d, MARKPARITY, PARODD | CMSPAR); }},
    {"ParitySpace", [](TComm& c) { c.SetParity(TParity::Space); },
     [](const termios& l, unsigned, const DCB& d) { ExpectParity(l, d, SPACEPARITY, CMSPAR); }},
    {"StopBits2", [](TComm& c) { c.SetStopBits(SB2); },
     [](const termios& l, unsigned, const DCB& d) {
         EXPECT_TRUE(l.c_cflag & CSTOPB);
         EXPECT_EQ(d.StopBits, TWOSTOPBITS);
     }},
    {"StopBits1_5", [](TComm& c) { c.SetStopBits(SB1_5); },
     [](const termios& l, unsigned, const DCB& d) {
         // termios has a single bit for more than one stop bit, so 1.5 and 2 look alike on the
         // device and only the held StopBits separates them.
         EXPECT_TRUE(l.c_cflag & CSTOPB);
         EXPECT_EQ(d.StopBits, ONE5STOPBITS);
     }},
    {"XonXoff", [](TComm& c) { c.SetSwHandShaking(shXonXoff); },
     [](const termios& l, unsigned, const DCB&) { EXPECT_EQ(l.c_iflag & (IXON | IXOFF), tcflag_t{IXON | IXOFF}); }},
    {"RtsCts", [](TComm& c) { c.SetHwHandShaking(hhRTSCTS); },
     [](const termios& l, unsigned, const DCB& d) {
         EXPECT_TRUE(l.c_cflag & CRTSCTS);
         EXPECT_EQ(d.fRtsControl, RTS_CONTROL_HANDSHAKE);
     }},
};

// GoogleTest picks up this overload and prints the case's name in its messages instead of the raw
// bytes of the struct.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class LineSettingTest : public CommTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LineSettingTest, AppliesAtOnceWhileOpen) {
    Open();
    GetParam().set(comm_);
    GetParam().check(device_.Line(), device_.Speed(), CommStateForTesting("COM1"));
}

// With no device open, the setter can only remember the value; the check passes if the open then
// applies it.
TEST_P(LineSettingTest, AppliesAtTheNextOpenWhenSetWhileClosed) {
    GetParam().set(comm_);
    Open();
    GetParam().check(device_.Line(), device_.Speed(), CommStateForTesting("COM1"));
}

INSTANTIATE_TEST_SUITE_P(Settings, LineSettingTest, ::testing::ValuesIn(LineCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommTest, OpenGivesARawLineAtTheComponentsSettings) {
    Open();
    const termios line = device_.Line();
    EXPECT_EQ(device_.Speed(), 115200u);
    // The mask takes in byte size, parity, stop bits and hardware handshake at once, so CS8 alone
    // means eight data bits, no parity, one stop bit and no RTS/CTS.
    EXPECT_EQ(line.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS), tcflag_t{CS8});
    EXPECT_FALSE(line.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_FALSE(line.c_iflag & (ICRNL | INLCR | IGNCR | IXON | IXOFF));
    EXPECT_FALSE(line.c_oflag & OPOST);
    // These are bytes a line in another mode would alter or swallow: CR and LF through
    // translation, 0x11 and 0x13 as XON and XOFF. All four must be counted and read back
    // unchanged.
    device_.Send("\r\n\x11\x13");
    WaitForWaiting(4);
    EXPECT_EQ(comm_.ReadInputData(), "\r\n\x11\x13");
}

TEST_F(CommTest, SettingTheHeldValueWritesNothing) {
    Open();
    termios line = device_.Line();
    // The rate is changed on the device without the component knowing, which still holds 115200.
    // Asking for 115200 again leaves 9600 in place, proof that nothing was written, while 19200
    // differs from the held value and gets through.
    cfsetospeed(&line, B9600);
    cfsetispeed(&line, B9600);
    device_.SetLine(line);
    comm_.SetBaudRate(115200);
    EXPECT_EQ(device_.Speed(), 9600u);
    comm_.SetBaudRate(19200);
    EXPECT_EQ(device_.Speed(), 19200u);
}

// Switching back does not clear what the handshake set.
TEST_F(CommTest, HandshakeFlagsStaySetWhenSwitchedBack) {
    Open();
    comm_.SetSwHandShaking(shXonXoff);
    comm_.SetSwHandShaking(shNone);
    EXPECT_EQ(device_.Line().c_iflag & (IXON | IXOFF), tcflag_t{IXON | IXOFF});

    comm_.SetHwHandShaking(hhRTSCTS);
    // RTS is raised by hand first, so that the low level seen at the end must come from the switch
    // to hhNone. CRTSCTS survives that same switch.
    comm_.SetRTSStatus(true);
    comm_.SetHwHandShaking(hhNone);
    EXPECT_TRUE(device_.Line().c_cflag & CRTSCTS);
    EXPECT_FALSE(ModemControlForTesting("COM1").rts);
}

TEST_F(CommTest, ParityNoneAfterEvenClearsParityAndKeepsTheCheckAsHeld) {
    Open();
    comm_.SetParity(TParity::Even);
    termios line = device_.Line();
    // The bit is set directly on the device to tell two behaviours apart: choosing no parity
    // leaves it as found, while choosing even parity clears it.
    line.c_iflag |= INPCK;
    device_.SetLine(line);
    comm_.SetParity(TParity::None);
    EXPECT_EQ(CommStateForTesting("COM1").Parity, NOPARITY);
    EXPECT_TRUE(device_.Line().c_iflag & INPCK);
    comm_.SetParity(TParity::Even);
    EXPECT_FALSE(device_.Line().c_iflag & INPCK);
}

// The device gets back what it had before the open, as other programs on it
// expect; a pseudo-terminal keeps neither byte size nor parity, so the rate,
// the modes and the control characters tell.
TEST_F(CommTest, CloseGivesTheDeviceBackItsLineSettings) {
    termios before = device_.Line();
    cfsetospeed(&before, B2400);
    cfsetispeed(&before, B2400);
    // These modes are the opposite of what the open sets, so a close that left the raw line in
    // place would show in the comparisons.
    before.c_lflag |= ICANON | ECHO | ISIG;
    before.c_iflag |= ICRNL | IXON;
    before.c_cc[VMIN] = 1;
    device_.SetLine(before);
    // Read back after the write, because a terminal need not keep every flag it is given; the
    // later comparison is with what the device really held.
    before = device_.Line();
    Open();
    // A rate chosen while the port is open must not become the one given back: 2400 is expected
    // after the close, not 57600.
    comm_.SetBaudRate(57600);
    ASSERT_EQ(device_.Speed(), 57600u);
    ASSERT_FALSE(device_.Line().c_lflag & ICANON);

    comm_.SetPortOpen(false);
    const termios after = device_.Line();
    EXPECT_EQ(device_.Speed(), 2400u);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
    EXPECT_EQ(after.c_cc[VTIME], before.c_cc[VTIME]);
}

// Plays a driver that cannot run at any other rate: it keeps its own and
// still says yes. The pseudo-terminal's rate is locked, which needs
// CAP_SYS_ADMIN.
class RateLock {
public:
    // O_NOCTTY keeps the device from becoming the test's controlling terminal, and O_NONBLOCK
    // keeps the open from waiting for a carrier.
    explicit RateLock(const std::string& device) : fd_(open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {
        held_ = fd_ >= 0 && Set(CBAUD);
    }
    ~RateLock() {
        if (fd_ >= 0) {
            // The lock belongs to the terminal and not to this descriptor, so it would outlast the
            // close if it were not lifted first.
            Set(0);
            close(fd_);
        }
    }
    // A copy would close the same descriptor a second time.
    RateLock(const RateLock&) = delete;
    RateLock& operator=(const RateLock&) = delete;
    bool Held() const { return held_; }
    bool Set(tcflag_t lockedFlags) {
        termios locked{};
        // Each bit set here marks a termios bit that the kernel keeps as it is: CBAUD freezes the
        // rate, and 0 frees everything.
        locked.c_cflag = lockedFlags;
        return ioctl(fd_, TIOCSLCKTRMIOS, &locked) == 0;
    }

private:
    int fd_;
    bool held_ = false;
};

TEST_F(CommTest, ARateTheDeviceDoesNotTakeIsReportedOncePerStreak) {
    Open();
    // Locked only after the open, so the device is already at 115200 and stays there whatever is
    // asked of it.
    RateLock lock(device_.SlavePath());
    if (!lock.Held())
        GTEST_SKIP() << "locking a terminal's rate needs CAP_SYS_ADMIN";
    const std::string port = "krx45d: COM1 (" + ports_.Folder() + "/COM1 -> " + device_.SlavePath() + "): ";
    testing::internal::CaptureStderr();
    // Both rates are refused, but the single line expected names only 19200, the first of the
    // streak.
    comm_.SetBaudRate(19200);
    comm_.SetBaudRate(9600);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              port + "line settings refused: the device runs at 115200 baud, not 19200\n");
    EXPECT_TRUE(dialogs_.boxes.empty());

    // With the lock lifted, 57600 is taken; locking again then freezes the device at that rate,
    // which is why the next refusal names 57600 as the running one.
    ASSERT_TRUE(lock.Set(0));
    testing::internal::CaptureStderr();
    comm_.SetBaudRate(57600);
    ASSERT_TRUE(lock.Set(CBAUD));
    comm_.SetBaudRate(38400);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              port + "line settings refused: the device runs at 57600 baud, not 38400\n")
        << "a rate taken ends the streak";
}

}  // namespace
