// Construction, opening and closing, exclusive access and the open's messages.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>

#include "comm_fixture.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/win32/CommTesting.h"

namespace {

// What a caller that sets nothing gets (the line itself: see
// OpenGivesARawLineAtTheComponentsSettings): a closed port that opens COM1
// with RTS low, raises no receive event and reads every waiting byte at once.
TEST_F(CommTest, AComponentLeftAtItsStartValuesOpensCom1QuietlyAndReadsAllThatWaits) {
    int receiveEvents = 0;
    // The handler alone is reason enough for the timer to run, but with the threshold left as it
    // was, five waiting bytes and two ticks must not call it.
    comm_.SetOnReceiveData([&receiveEvents](TObject*) { ++receiveEvents; });
    EXPECT_EQ(comm_.FPortOpen, 0);
    EXPECT_FALSE(StatusTimer().Enabled());

    Open();
    EXPECT_FALSE(ModemControlForTesting("COM1").rts);
    device_.Send("abcde");
    // The bytes must have arrived before the ticks, or a count of zero would prove nothing.
    WaitForWaiting(5);
    Tick();
    Tick();
    EXPECT_EQ(receiveEvents, 0);
    EXPECT_EQ(comm_.ReadInputData(), "abcde");
}

TEST_F(CommTest, CloseStopsTheStatusTimerAndReleasesTheDevice) {
    // The threshold gives the timer a reason to run; without it the timer would be off all along
    // and the check after the close would prove nothing.
    comm_.SetRThreshold(1);
    Open();
    EXPECT_TRUE(StatusTimer().Enabled());
    EXPECT_TRUE(dialogs_.boxes.empty());

    comm_.SetPortOpen(false);
    EXPECT_EQ(comm_.FPortOpen, 0);
    EXPECT_FALSE(StatusTimer().Enabled());
    const int fd = open(device_.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    // flock treats a second open of the same device as another holder even within one process, so
    // getting the lock here shows that the port has let go of it.
    EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    close(fd);
}

// What makes the status tick needed, and whether it is.
struct TickNeedCase {
    const char* name;
    std::function<void(TComm&)> bind;
    bool ticks;
};

void PrintTo(const TickNeedCase& c, std::ostream* os) { *os << c.name; }

// A threshold of zero or below is no reason to tick. A threshold of 1, or any one of the three
// handlers, is enough by itself.
const TickNeedCase TickNeedCases[] = {
    {"NothingBound", [](TComm&) {}, false},
    {"ThresholdZero", [](TComm& c) { c.SetRThreshold(0); }, false},
    {"ThresholdNegative", [](TComm& c) { c.SetRThreshold(-1); }, false},
    {"ThresholdOne", [](TComm& c) { c.SetRThreshold(1); }, true},
    {"ReceiveData", [](TComm& c) { c.SetOnReceiveData([](TObject*) {}); }, true},
    {"ReceiveError", [](TComm& c) { c.SetOnReceiveError([](TObject*, DWORD) {}); }, true},
    {"ModemStateChange", [](TComm& c) { c.SetOnModemStateChange([](TObject*, DWORD) {}); }, true},
};

class TickNeedTest : public CommTest, public ::testing::WithParamInterface<TickNeedCase> {};

// A tick that nothing listens to would only wake the program every 10 ms.
TEST_P(TickNeedTest, TheStatusTimerRunsOnlyWhileSomethingNeedsIt) {
    GetParam().bind(comm_);
    Open();
    EXPECT_EQ(StatusTimer().Enabled(), GetParam().ticks) << "bound before the open";

    // Clears every reason a case can bind, so that the bind that follows starts from nothing,
    // whichever case is running.
    comm_.SetRThreshold(0);
    comm_.SetOnReceiveData(nullptr);
    comm_.SetOnReceiveError(nullptr);
    comm_.SetOnModemStateChange(nullptr);
    EXPECT_FALSE(StatusTimer().Enabled()) << "all unbound while open";
    GetParam().bind(comm_);
    EXPECT_EQ(StatusTimer().Enabled(), GetParam().ticks) << "bound while open";
    comm_.SetPortOpen(false);
    // On a closed port even the cases that need ticks must leave the timer off.
    GetParam().bind(comm_);
    EXPECT_FALSE(StatusTimer().Enabled()) << "bound while closed";
}

INSTANTIATE_TEST_SUITE_P(Needs, TickNeedTest, ::testing::ValuesIn(TickNeedCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommTest, ClosingAClosedPortOnlyStopsTheTimer) {
    // Switched on by hand, since a closed port has no running timer of its own; the close must
    // have something to stop.
    StatusTimer().SetEnabled(true);
    comm_.SetPortOpen(false);
    EXPECT_FALSE(StatusTimer().Enabled());
    EXPECT_TRUE(dialogs_.boxes.empty());
}

// Whatever is bound meanwhile, the tick stays stopped until the next
// successful open.
TEST_F(CommTest, OpeningAnOpenPortShowsTheMessageAndLeavesTheTimerStopped) {
    comm_.SetRThreshold(1);
    Open();
    // The second open is turned down with a message, yet the port stays open and keeps its device.
    // Only the timer changes, from running to stopped.
    comm_.SetPortOpen(true);
    EXPECT_EQ(dialogs_.Texts(), std::vector<AnsiString>{"COM Port has been opened!"});
    EXPECT_EQ(comm_.FPortOpen, 1);
    EXPECT_FALSE(StatusTimer().Enabled());
    // On a port opened normally either of these calls could start the timer; here both must leave
    // it off.
    comm_.SetRThreshold(2);
    comm_.SetOnReceiveData([](TObject*) {});
    EXPECT_FALSE(StatusTimer().Enabled());
    comm_.SetPortOpen(false);
    Open();
    EXPECT_TRUE(StatusTimer().Enabled());
}

TEST_F(CommTest, EveryOpenRaisesDtrWhateverWasAskedBefore) {
    // The low level asked for on the closed port is overridden by the open. Asked for again on the
    // open port it takes effect at once, and lasts only until the next open.
    comm_.SetDTRStatus(false);
    Open();
    EXPECT_TRUE(comm_.GetDTRStatus());
    EXPECT_TRUE(ModemControlForTesting("COM1").dtr);

    comm_.SetDTRStatus(false);
    EXPECT_FALSE(ModemControlForTesting("COM1").dtr);
    comm_.SetPortOpen(false);
    Open();
    EXPECT_TRUE(ModemControlForTesting("COM1").dtr);
}

TEST_F(CommTest, RtsFollowsTheLastLevelAskedForAfterTheHandshakeSetting) {
    comm_.SetHwHandShaking(hhNoneRTSON);
    Open();
    EXPECT_FALSE(ModemControlForTesting("COM1").rts);

    // RTS stays low after the open until this call raises it.
    comm_.SetRTSStatus(true);
    EXPECT_TRUE(ModemControlForTesting("COM1").rts);
    comm_.SetPortOpen(false);
    // Changing the handshake on a closed port leaves the requested RTS level alone, so the next
    // open still raises the line. On an open port the same change drops RTS at once.
    comm_.SetHwHandShaking(hhNone);
    Open();
    EXPECT_TRUE(ModemControlForTesting("COM1").rts);
}

// Pairs a port number with the name under which its device must be looked up.
struct PortNameCase {
    TComPortNumber port;
    const char* name;
};

void PrintTo(const PortNameCase& c, std::ostream* os) { *os << c.name; }

class PortNameTest : public CommTest, public ::testing::WithParamInterface<PortNameCase> {};

TEST_P(PortNameTest, OpensTheDeviceMappedToItsName) {
    PseudoTerminal other;
    // COM1 still leads to the fixture's own device, so bytes that turn up at the other one show
    // that the number chose the name.
    ports_.Map(GetParam().name, other.SlavePath());
    comm_.SetCommPort(GetParam().port);
    Open();
    ASSERT_TRUE(comm_.OutputString("hi"));
    EXPECT_EQ(other.Receive(2), "hi");
}

// COM16 is the highest name accepted, and the only two-digit one tried here.
INSTANTIATE_TEST_SUITE_P(Ports, PortNameTest,
                         ::testing::Values(PortNameCase{pnCOM2, "COM2"}, PortNameCase{pnCOM16, "COM16"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommTest, AnOpenPortStaysOnItsDeviceWhenCommPortChanges) {
    PseudoTerminal other;
    ports_.Map("COM2", other.SlavePath());
    Open();
    // The number is used only at the open: "a" still reaches COM1's device, and "b" reaches COM2's
    // after the port has been closed and opened again.
    comm_.SetCommPort(pnCOM2);
    ASSERT_TRUE(comm_.OutputString("a"));
    EXPECT_EQ(device_.Receive(1), "a");

    comm_.SetPortOpen(false);
    Open();
    ASSERT_TRUE(comm_.OutputString("b"));
    EXPECT_EQ(other.Receive(1), "b");
}

TEST_F(CommTest, ASecondComponentCannotOpenAPortThatIsOpen) {
    Open();
    TComm second(nullptr);
    second.SetPortOpen(true);
    EXPECT_EQ(dialogs_.Texts(), std::vector<AnsiString>{"Error opening serial port"});
    EXPECT_EQ(second.FPortOpen, 0);
    EXPECT_FALSE(static_cast<TTimer*>(second.Components(0))->Enabled());

    // The refused attempt must not have disturbed the first holder: a lock tried through a third
    // descriptor still fails.
    const int fd = open(device_.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    EXPECT_NE(flock(fd, LOCK_EX | LOCK_NB), 0);
    close(fd);
}

TEST_F(CommTest, APortHeldByAnotherProcessCannotBeOpened) {
    // The child reports over the first pipe that it has the lock, and then waits on the second
    // until the parent closes its end. This keeps the lock in place for exactly as long as the
    // attempt takes.
    int held[2];
    int release[2];
    ASSERT_EQ(pipe(held), 0);
    ASSERT_EQ(pipe(release), 0);
    const char* path = device_.SlavePath().c_str();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child inherits a copy of the write end. While that copy is open, its read below
        // would never see the end of the pipe, even after the parent has closed its own.
        close(release[1]);
        const int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK);
        const char locked = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
        char done;
        if (write(held[1], &locked, 1) == 1)
            (void)!read(release[0], &done, 1);
        // _exit leaves out the exit handlers and the flushing of buffers copied from the parent,
        // so the child neither prints their contents again nor runs further tests.
        _exit(0);
    }
    char locked = 'n';
    // Blocks until the child has answered, so the open below cannot run before the lock is taken.
    ASSERT_EQ(read(held[0], &locked, 1), 1);
    ASSERT_EQ(locked, 'y');

    comm_.SetPortOpen(true);
    // This ends the child's read and lets it exit. It must come before waitpid, which would
    // otherwise wait for a child that is itself waiting.
    close(release[1]);
    waitpid(child, nullptr, 0);
    EXPECT_EQ(dialogs_.Texts(), std::vector<AnsiString>{"Error opening serial port"});
    EXPECT_EQ(comm_.FPortOpen, 0);
    for (int fd : {held[0], held[1], release[0]})
        close(fd);
}

// The lock goes with its holder however it ends: a holder killed outright
// leaves nothing that refuses the next opener, while a live one is refused.
TEST_F(CommTest, APortHeldByAProcessThatWasKilledOpensAtOnce) {
    int held[2];
    ASSERT_EQ(pipe(held), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        // Should the test process die, the kernel kills the holder too, so no paused child is left
        // behind with the port.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The child takes the port through CreateFileA and not with a bare flock, so what is put
        // to the test is the lock the port layer itself sets.
        const HANDLE handle = CreateFileA("COM1", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        const char opened = handle != INVALID_HANDLE_VALUE ? 'y' : 'n';
        if (write(held[1], &opened, 1) == 1)
            pause();
        _exit(1);
    }
    char opened = 'n';
    ASSERT_EQ(read(held[0], &opened, 1), 1);
    ASSERT_EQ(opened, 'y');
    testing::internal::CaptureStderr();
    comm_.SetPortOpen(true);
    // The box has only its general text; the reason for the refusal appears on standard error
    // alone.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "krx45d: COM1 (" + ports_.Folder() + "/COM1 -> " +
                                                          device_.SlavePath() +
                                                          ") will not open: in use by another program\n");
    EXPECT_EQ(comm_.FPortOpen, 0);

    kill(holder, SIGKILL);
    // waitpid returns once the holder is gone, and its descriptors and lock with it, so the next
    // open does not race against the kill.
    waitpid(holder, nullptr, 0);
    comm_.SetPortOpen(false);
    Open();
    // Still one box: it comes from the refused attempt, and the open that followed added none.
    EXPECT_EQ(dialogs_.Texts(), std::vector<AnsiString>{"Error opening serial port"});
    close(held[0]);
    close(held[1]);
}

// The owner tries again every cycle: one box and one line on standard error
// for a whole streak of failures; a deliberate close or a successful open ends
// the streak.
TEST_F(CommTest, AMissingDeviceIsReportedOncePerStreakOfFailures) {
    const std::string missing = ports_.Folder() + "/no-such-device";
    // The name is mapped but its target does not exist, so the lookup succeeds and opening the
    // device is what fails.
    ports_.Map("COM1", missing);
    testing::internal::CaptureStderr();
    comm_.SetPortOpen(true);
    comm_.SetPortOpen(true);
    const std::string firstStreak = testing::internal::GetCapturedStderr();
    EXPECT_EQ(dialogs_.Texts(), std::vector<AnsiString>{"Error opening serial port"});
    EXPECT_EQ(firstStreak, "krx45d: COM1 (" + ports_.Folder() + "/COM1 -> " + missing +
                               ") will not open: No such file or directory\n");
    EXPECT_EQ(comm_.FPortOpen, 0);
    EXPECT_FALSE(StatusTimer().Enabled());

    // Closing a port that never opened still ends the streak, so the next failure shows a second
    // box.
    comm_.SetPortOpen(false);
    comm_.SetPortOpen(true);
    EXPECT_EQ(dialogs_.Texts().size(), 2u);

    ports_.Map("COM1", device_.SlavePath());
    Open();
    // The successful open has ended the second streak. Two more failures then add just one box,
    // which makes three in all.
    comm_.CloseComm();
    ports_.Map("COM1", missing);
    comm_.SetPortOpen(true);
    comm_.SetPortOpen(true);
    EXPECT_EQ(dialogs_.Texts(), std::vector<AnsiString>(3, "Error opening serial port"));
}

// A device that will not carry raw bytes would mangle every frame: it does
// not open, and the cause is said once.
TEST_F(CommTest, ADeviceThatRefusesARawLineDoesNotOpen) {
    testing::internal::CaptureStderr();
    {
        // The refusal covers both attempts and is lifted at the end of this block, before the
        // final Open() needs a working device.
        const RefusedLineSettings refused(EIO);
        comm_.SetPortOpen(true);
        comm_.SetPortOpen(true);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              FailurePrefix(device_.SlavePath()) + " will not open: Input/output error\n");
    EXPECT_EQ(dialogs_.Texts(), std::vector<AnsiString>{"Error opening serial port"});
    EXPECT_EQ(comm_.FPortOpen, 0);
    // This succeeds only if the refused attempts let go of the device; a descriptor still holding
    // its lock would make the port appear in use.
    Open();
}

// A modem line the driver will not set is said once per streak of refusals,
// whichever line and level were asked for.
TEST_F(CommTest, AModemLineTheDriverRefusesIsReportedOncePerStreak) {
    Open();
    testing::internal::CaptureStderr();
    {
        const RefusedLineSettings refused(EIO);
        // The two refusals concern different lines and levels, but they form one streak, so only
        // the DTR one is printed.
        comm_.SetDTRStatus(false);
        comm_.SetRTSStatus(true);
    }
    // Made outside the refusing scopes, this call succeeds and ends the streak. The refusal that
    // follows is therefore printed, with its own cause.
    comm_.SetDTRStatus(true);
    {
        const RefusedLineSettings refused(EPERM);
        comm_.SetRTSStatus(false);
    }
    const std::string prefix = FailurePrefix(device_.SlavePath());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), prefix + ": DTR not lowered: Input/output error\n" + prefix +
                                                          ": RTS not lowered: Operation not permitted\n");
    EXPECT_TRUE(dialogs_.boxes.empty());
}

class NotATerminalTest : public CommTest, public ::testing::WithParamInterface<const char*> {};

// The handle is closed before the message: the next attempt meets the same
// failure, not a port held by the first.
TEST_P(NotATerminalTest, CannotSetUpTheBuffers) {
    // The plain file lies in the temporary folder, so its path is known only at run time and
    // cannot be written as a parameter.
    const std::string target = GetParam()[0] ? GetParam() : ports_.Folder() + "/plain-file";
    std::ofstream(ports_.Folder() + "/plain-file") << "x";
    ports_.Map("COM1", target);
    testing::internal::CaptureStderr();
    comm_.SetPortOpen(true);
    comm_.SetPortOpen(true);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "krx45d: COM1 (" + ports_.Folder() + "/COM1 -> " + target + ") will not open: not a serial device\n");
    // The text differs from that for a missing device: here the target can be opened, and the
    // failure comes when the buffers are set up.
    EXPECT_EQ(dialogs_.Texts(), std::vector<AnsiString>{"Cannot setup comm buffer"});
    EXPECT_EQ(comm_.FPortOpen, 0);
    EXPECT_FALSE(StatusTimer().Enabled());
    // The close ends the streak, so the same failure is shown a second time.
    comm_.SetPortOpen(false);
    comm_.SetPortOpen(true);
    EXPECT_EQ(dialogs_.Texts(), (std::vector<AnsiString>{"Cannot setup comm buffer", "Cannot setup comm buffer"}));
}

INSTANTIATE_TEST_SUITE_P(Targets, NotATerminalTest, ::testing::Values("/dev/null", ""),
                         [](const auto& info) { return std::string(info.param[0] ? "DevNull" : "RegularFile"); });

// An errno value and the wording it must produce at the end of the line.
struct FailureLineCase {
    const char* name;
    int error;
    const char* cause;
};

void PrintTo(const FailureLineCase& c, std::ostream* os) { *os << c.name; }

class FailureLineTest : public ::testing::TestWithParam<FailureLineCase> {};

// Only the text is built here and no port is opened, so the device named need not exist.
TEST_P(FailureLineTest, NamesThePortItsDeviceAndTheCause) {
    EXPECT_EQ(CommOpenFailureLine("COM9", "/dev/ttyS8", GetParam().error),
              std::string("krx45d: COM9 (/dev/ttyS8) will not open: ") + GetParam().cause);
}

// A lock held elsewhere gives EWOULDBLOCK and a terminal in exclusive mode gives EBUSY. To the
// user both mean the same, so they share one wording.
INSTANTIATE_TEST_SUITE_P(
    Causes, FailureLineTest,
    ::testing::Values(FailureLineCase{"Missing", ENOENT, "No such file or directory"},
                      FailureLineCase{
                          "NotPermitted", EACCES,
                          "Permission denied (add your user to the dialout group: sudo usermod -aG dialout $USER, "
                          "then log in again)"},
                      FailureLineCase{"HeldByAnotherProgram", EWOULDBLOCK, "in use by another program"},
                      FailureLineCase{"ExclusiveElsewhere", EBUSY, "in use by another program"},
                      FailureLineCase{"NotATerminal", ENOTTY, "not a serial device"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CreateFileA, AcceptsOnlyTheNamesCom1ToCom16) {
    PortsFolder ports;
    PseudoTerminal device;
    ports.Map("COM1", device.SlavePath());
    // COM0 and COM17 lie just outside the range, and COM01 and com1 differ from a valid name only
    // in spelling. The last name would lead back to the working COM1 link if it were simply joined
    // to the folder.
    for (const char* name : {"COM0", "COM17", "COM01", "com1", "COM", "COM1x", "COM1/", "../ports/COM1"}) {
        // Each name that can be a file name is mapped to a working device, so its refusal must
        // come from the name and not from a missing entry. A name with a slash cannot be an entry
        // of its own.
        if (!std::strchr(name, '/'))
            ports.Map(name, device.SlavePath());
        HANDLE handle = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_EQ(handle, INVALID_HANDLE_VALUE) << name;
        // A name accepted by mistake must not keep the device locked, or the names after it would
        // be refused for the wrong reason.
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
}

}  // namespace
