// A device that goes away while open and comes back at the same path.
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Polling.h"
#include "comm_fixture.h"
#include "platform/win32/CommTesting.h"

namespace {

TEST_F(CommTest, PollingResumesOnTheSameHandleWhenTheDeviceReturns) {
    comm_.SetStopBits(SB2);
    comm_.SetParity(TParity::Mark);
    comm_.SetBaudRate(14400);
    Open();
    device_.Send("one");
    WaitForWaiting(3);
    ASSERT_EQ(Text(comm_.ReadInputByte()), "one");

    device_.Close();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(comm_.OutputString("lost"));
    for (int tick = 0; tick < 20; ++tick)
        Tick();
    EXPECT_EQ(Text(comm_.ReadInputByte()), "one");
    EXPECT_FALSE(comm_.OutputByte(TBytes(reinterpret_cast<const Byte*>("x"), 1)));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "krx45d: COM1 (" + ports_.Folder() + "/COM1 -> " +
                                                          device_.SlavePath() + "): write failed: the device is gone\n")
        << "the writes while the device is away are one streak";
    EXPECT_TRUE(dialogs_.boxes.empty());

    // A look for the device while the entry leads to a plain file.
    std::ofstream(ports_.Folder() + "/plain-file") << "junk";
    ports_.Map("COM1", ports_.Folder() + "/plain-file");
    ASSERT_TRUE(TickUntilLookedAgain());
    EXPECT_EQ(Text(comm_.ReadInputByte()), "one");

    PseudoTerminal returned;
    ports_.Map("COM1", returned.SlavePath());
    ASSERT_TRUE(WaitUntil([&] { return !(returned.Line().c_lflag & ICANON); }, 5000,
                          [this] {
                              Tick();
                              std::this_thread::sleep_for(std::chrono::milliseconds(10));
                          }));
    const termios line = returned.Line();
    EXPECT_FALSE(line.c_lflag & ICANON);
    EXPECT_EQ(line.c_cflag & (CSTOPB | PARODD | CMSPAR), tcflag_t{CSTOPB | PARODD | CMSPAR});
    EXPECT_EQ(returned.Speed(), 14400u);
    EXPECT_TRUE(ModemControlForTesting("COM1").dtr);

    returned.Send("two");
    WaitForWaiting(3);
    EXPECT_EQ(Text(comm_.ReadInputByte()), "two");
    EXPECT_TRUE(comm_.OutputString("back"));
    EXPECT_EQ(returned.Receive(4), "back");
    EXPECT_EQ(comm_.FPortOpen, 1);
    EXPECT_TRUE(dialogs_.boxes.empty());
}

// A device back at its path that will not take the handle's settings would
// run at some other rate: it is not used, that is said once however often
// it is looked at, and a later look that finds it willing takes it back.
TEST_F(CommTest, ADeviceBackThatRefusesItsSettingsIsReportedOnceAndNotUsed) {
    comm_.SetBaudRate(14400);
    Open();
    device_.Close();
    EXPECT_FALSE(comm_.OutputString("lost"));
    PseudoTerminal returned;
    ports_.Map("COM1", returned.SlavePath());
    testing::internal::CaptureStderr();
    {
        const RefusedLineSettings refused(EIO);
        for (int look = 0; look < 3; ++look)
            ASSERT_TRUE(TickUntilLookedAgain());
        EXPECT_FALSE(comm_.OutputString("x"));
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              FailurePrefix(returned.SlavePath()) + ": back, but not set up: Input/output error\n");
    EXPECT_TRUE(returned.Line().c_lflag & ICANON);

    ASSERT_TRUE(WaitUntil([&] { return !(returned.Line().c_lflag & ICANON); }, 5000,
                          [this] {
                              Tick();
                              std::this_thread::sleep_for(std::chrono::milliseconds(10));
                          }));
    EXPECT_EQ(returned.Speed(), 14400u);
    EXPECT_TRUE(comm_.OutputString("back"));
    EXPECT_EQ(returned.Receive(4), "back");
    EXPECT_TRUE(dialogs_.boxes.empty());
}

// Whatever the ports folder says by now, a lost device is looked for only
// where it was first opened: no DTR is raised on some other device.
TEST_F(CommTest, ALostDeviceIsReopenedOnlyAtThePathItWasFirstOpenedAt) {
    Open();
    device_.Close();
    EXPECT_FALSE(comm_.OutputString("lost"));
    std::filesystem::remove(ports_.Folder() + "/COM1");

    PortsFolder elsewhere;
    PseudoTerminal stranger;
    elsewhere.Map("COM1", stranger.SlavePath());
    for (int look = 0; look < 3; ++look)
        ASSERT_TRUE(TickUntilLookedAgain());
    EXPECT_TRUE(stranger.Line().c_lflag & ICANON);
    EXPECT_FALSE(comm_.OutputString("x"));
    EXPECT_TRUE(dialogs_.boxes.empty());
}

}  // namespace
