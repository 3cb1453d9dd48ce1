// Byte and string transfer, the read rules and the closed-port messages.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>

#include "comm_fixture.h"
#include "platform/win32/CommTesting.h"

namespace {

// The request starts with 0x0A, which a terminal line with output processing on would send as CR
// LF, so it also shows that bytes pass unchanged. The empty array succeeds and sends nothing: the
// "!" must arrive directly behind the eight bytes.
TEST_F(CommTest, OutputByteWritesTheRequestBytesInOrder) {
    Open();
    const Byte request[] = {0x0A, 0x04, 0x00, 0x00, 0x00, 0x03, 0xB1, 0x70};
    EXPECT_TRUE(comm_.OutputByte(TBytes(request, 8)));
    EXPECT_TRUE(comm_.OutputByte(TBytes()));
    ASSERT_TRUE(comm_.OutputString("!"));
    EXPECT_EQ(device_.Receive(9), std::string(reinterpret_cast<const char*>(request), 8) + "!");
}

// Byte by byte, a USB adapter may leave gaps between the characters of a frame.
TEST_F(CommTest, OutputByteHandsTheWholeFrameToTheDriverInOneWrite) {
    Open();
    const Byte request[] = {0x0A, 0x04, 0x00, 0x00, 0x00, 0x03, 0xB1, 0x70};
    // Only the difference counts, so writes made earlier on COM1 do not matter.
    const unsigned before = WriteCallsForTesting("COM1");
    EXPECT_TRUE(comm_.OutputByte(TBytes(request, 8)));
    EXPECT_EQ(WriteCallsForTesting("COM1") - before, 1u);
    EXPECT_EQ(device_.Receive(8), std::string(reinterpret_cast<const char*>(request), 8));
}

TEST_F(CommTest, OutputStringWritesTheWholeTextNulIncluded) {
    Open();
    // The explicit length of 5 carries the text past its embedded NUL, where a plain C string
    // would end after "a".
    EXPECT_TRUE(comm_.OutputString(AnsiString("a\0b\r\n", 5)));
    EXPECT_TRUE(comm_.OutputString(""));
    ASSERT_TRUE(comm_.OutputString("!"));
    EXPECT_EQ(device_.Receive(6), AnsiString("a\0b\r\n!", 6));
}

TEST_F(CommTest, ReadsTakeAllThatWaitsAndKeepTheLastRead) {
    Open();
    EXPECT_EQ(comm_.ReadInputByte().Length(), 0);
    device_.Send(AnsiString("\x01\x00\xFF", 3));
    WaitForWaiting(3);
    EXPECT_EQ(Text(comm_.ReadInputByte()), AnsiString("\x01\x00\xFF", 3));
    // Nothing new has come, so the read hands back the previous bytes again. The result alone does
    // not tell a caller whether data is new.
    EXPECT_EQ(Text(comm_.ReadInputByte()), AnsiString("\x01\x00\xFF", 3));
    EXPECT_EQ(comm_.ReadInputData(), AnsiString("\x01\x00\xFF", 3));
    EXPECT_EQ(comm_.ReadInDataCount(), 0u);
}

TEST_F(CommTest, InputReadsThePortAndReturnsTheSameTextWhenNothingCame) {
    Open();
    device_.Send("abc");
    WaitForWaiting(3);
    // ReadInputData takes the bytes from the port itself, with no ReadInputByte before it. Both
    // share one last read, which is why the call to ReadInputByte below still returns "abc".
    EXPECT_EQ(comm_.ReadInputData(), "abc");
    EXPECT_EQ(comm_.ReadInputData(), "abc");
    EXPECT_EQ(Text(comm_.ReadInputByte()), "abc");
}

// The read flag says whether a burst of this size is to be handed over or discarded.
struct WaitingCase {
    std::size_t waiting;
    bool read;
};

void PrintTo(const WaitingCase& c, std::ostream* os) { *os << c.waiting << " waiting"; }

class WaitingLimitTest : public CommTest, public ::testing::WithParamInterface<WaitingCase> {};

// Up to 4096 waiting bytes are read; more are thrown away unread, and the read
// then hands back nothing rather than the bytes of the read before.
TEST_P(WaitingLimitTest, ReadsOrDiscards) {
    Open();
    device_.Send("old");
    WaitForWaiting(3);
    // Leaves "old" as the last read, so a discard that failed to clear it would show up below.
    ASSERT_EQ(Text(comm_.ReadInputByte()), "old");

    std::string burst(GetParam().waiting, '\0');
    // The cast keeps the low eight bits, so index 37 gives 259 - 256 = 3. As 7 is odd, all 256
    // byte values occur before the pattern repeats, NUL included.
    for (std::size_t index = 0; index < burst.size(); ++index)
        burst[index] = static_cast<char>(index * 7);
    device_.Send(burst);
    WaitForWaiting(static_cast<DWORD>(burst.size()));
    EXPECT_EQ(Text(comm_.ReadInputByte()), GetParam().read ? burst : "");
    // The queue is empty in both cases: the bytes were either read or thrown away.
    EXPECT_EQ(comm_.ReadInDataCount(), 0u);
    EXPECT_EQ(comm_.ReadInputData(), GetParam().read ? burst : "") << "a second look brought back an earlier read";
}

// The two sizes on either side of the limit: 4096 is still read, and one byte more discards the
// whole burst, not just the excess.
INSTANTIATE_TEST_SUITE_P(Limit, WaitingLimitTest, ::testing::Values(WaitingCase{4096, true}, WaitingCase{4097, false}),
                         [](const auto& info) { return "Waiting" + std::to_string(info.param.waiting); });

TEST_F(CommTest, InputLenTakesPartAndLeavesTheRestQueued) {
    Open();
    device_.Send("0123456789");
    WaitForWaiting(10);
    // A length of 3 takes three of the ten bytes and leaves seven queued. Setting it back to 0
    // means no limit, so the next read takes all seven.
    comm_.SetInputLen(3);
    EXPECT_EQ(Text(comm_.ReadInputByte()), "012");
    EXPECT_EQ(comm_.ReadInDataCount(), 7u);
    comm_.SetInputLen(0);
    EXPECT_EQ(Text(comm_.ReadInputByte()), "3456789");
}

TEST_F(CommTest, InputLenBeyondTheBufferReadsAtMostTheBuffer) {
    Open();
    const std::string burst(4096, 'x');
    device_.Send(burst);
    WaitForWaiting(4096);
    // The 5000 asked for is cut to 4096. Exactly 4096 bytes wait, because one more would make the
    // read discard them all.
    comm_.SetInputLen(5000);
    EXPECT_EQ(comm_.ReadInputByte().Length(), 4096);
}

TEST_F(CommTest, SetInDataCountZeroEmptiesTheQueueAndKeepsTheLastRead) {
    Open();
    device_.Send("ab");
    WaitForWaiting(2);
    comm_.ReadInputByte();
    device_.Send("1234567");
    WaitForWaiting(7);
    // Only 0 empties the queue; any other value, such as this 5, leaves all seven bytes waiting.
    comm_.SetInDataCount(5);
    EXPECT_EQ(comm_.ReadInDataCount(), 7u);
    comm_.SetInDataCount(0);
    EXPECT_EQ(comm_.ReadInDataCount(), 0u);
    // Unlike the discard of an oversized burst, emptying the queue this way keeps the last read,
    // so "ab" comes back.
    EXPECT_EQ(Text(comm_.ReadInputByte()), "ab");
}

TEST_F(CommTest, TransfersOnAClosedPortShowTheMessageAndKeepTheLastRead) {
    Open();
    device_.Send("kept");
    WaitForWaiting(4);
    comm_.ReadInputByte();
    comm_.SetPortOpen(false);

    EXPECT_FALSE(comm_.OutputByte(TBytes(reinterpret_cast<const Byte*>("x"), 1)));
    EXPECT_FALSE(comm_.OutputString("x"));
    EXPECT_EQ(Text(comm_.ReadInputByte()), "kept");
    EXPECT_EQ(comm_.ReadInputData(), "kept");
    // One box for each of the four calls above, reads as well as writes. SetInDataCount below adds
    // none, so the number of boxes stays at four.
    EXPECT_EQ(dialogs_.Texts(), std::vector<AnsiString>(4, "COM Port is not opened yet!"));
    comm_.SetInDataCount(0);
    EXPECT_EQ(dialogs_.boxes.size(), 4u);
}

// The device's output stopped, as a far end that stopped reading or a
// handshake held off leaves it: the write gives up after the bytes' time on
// the wire (4.2 ms for 8 bytes at 19200) instead of holding the caller.
TEST_F(CommTest, AWriteToALineThatTakesNothingFailsAtOnceAndIsReportedOncePerStreak) {
    comm_.SetBaudRate(19200);
    Open();
    // A second descriptor on the same terminal. Flow control belongs to the terminal, not to the
    // descriptor, so stopping output here also stops what comm_ writes. O_NOCTTY keeps it from
    // becoming the test's controlling terminal.
    const int far = open(device_.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(far, 0);
    ASSERT_EQ(tcflow(far, TCOOFF), 0);
    const Byte request[] = {0x0A, 0x04, 0x00, 0x00, 0x00, 0x03, 0xB1, 0x70};
    testing::internal::CaptureStderr();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(comm_.OutputByte(TBytes(request, 8)));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(comm_.OutputString("more"));
    // Two writes failed but only the first is reported. Its 5 ms is the wire time rounded up: 8
    // bytes of 10 bits at 19200 take 80 / 19200 s, about 4.2 ms.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "krx45d: COM1 (" + ports_.Folder() + "/COM1 -> " + device_.SlavePath() +
                  "): write failed: the line took 0 of 8 bytes in 5 ms (the far end does not read)\n");
    EXPECT_LT(took, std::chrono::milliseconds(300)) << "the write held its caller";
    EXPECT_TRUE(dialogs_.boxes.empty());

    // Output must run again before the next write, since only a write that succeeds ends the
    // streak and lets the later failure be reported anew.
    ASSERT_EQ(tcflow(far, TCOON), 0);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(comm_.OutputByte(TBytes(request, 8)));
    EXPECT_EQ(device_.Receive(8), std::string(reinterpret_cast<const char*>(request), 8));
    ASSERT_EQ(tcflow(far, TCOOFF), 0);
    EXPECT_FALSE(comm_.OutputByte(TBytes(request, 8)));
    EXPECT_NE(testing::internal::GetCapturedStderr(), "") << "a write that went through ends the streak";
    // Closing this descriptor would not restart the output while comm_ still holds the terminal
    // open, so it is resumed first.
    tcflow(far, TCOON);
    close(far);
}

}  // namespace
