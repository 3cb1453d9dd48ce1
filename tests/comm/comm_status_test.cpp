// The status tick: modem-line mask, receive threshold and line errors.
#include "comm_fixture.h"
#include "platform/win32/CommTesting.h"

namespace {

// Registers its three handlers before the test body opens the port, and each handler also checks
// that the sender is comm_ itself. Masks are kept in call order, so a test can compare the whole
// history and catch an extra call as well as a missing one. The modem status is set through a free
// function, not through comm_, so the destructor takes it back even when an assertion has ended
// the test early.
class StatusTest : public CommTest {
protected:
    StatusTest() {
        comm_.SetOnModemStateChange([this](TObject* sender, DWORD mask) {
            EXPECT_EQ(sender, &comm_);
            modemCalls_.push_back(mask);
        });
        comm_.SetOnReceiveError([this](TObject* sender, DWORD mask) {
            EXPECT_EQ(sender, &comm_);
            errorCalls_.push_back(mask);
        });
        comm_.SetOnReceiveData([this](TObject* sender) {
            EXPECT_EQ(sender, &comm_);
            ++dataCalls_;
        });
    }
    ~StatusTest() override { SetModemStatusForTesting(std::nullopt); }

    std::vector<DWORD> modemCalls_;
    std::vector<DWORD> errorCalls_;
    int dataCalls_ = 0;
};

struct ModemStep {
    DWORD status;
    DWORD mask;
    bool cd, dsr, ri, cts;
    std::vector<DWORD> calls;  // all calls so far
};

// Lines coming and going, one tick per step; the event fires on every tick
// while any line is on.
TEST_F(StatusTest, MaskFollowsTheModemLines) {
    // Each line adds its own value to the mask: CTS 8, DSR 16, RLSD 32 and RING 256. CTS with RLSD
    // gives 8 + 32 = 40, and all four give 312. The second step repeats the first to show that an
    // unchanged line still fires.
    const ModemStep steps[] = {
        {MS_CTS_ON, 8, false, false, false, true, {8}},
        {MS_CTS_ON, 8, false, false, false, true, {8, 8}},
        {MS_CTS_ON | MS_RLSD_ON, 40, true, false, false, true, {8, 8, 40}},
        {0, 0, false, false, false, false, {8, 8, 40}},
        {MS_CTS_ON | MS_RLSD_ON | MS_DSR_ON | MS_RING_ON, 312, true, true, true, true, {8, 8, 40, 312}},
        {MS_DSR_ON, 16, false, true, false, false, {8, 8, 40, 312, 16}},
        {0, 0, false, false, false, false, {8, 8, 40, 312, 16}},
    };
    Open();
    for (const ModemStep& step : steps) {
        SetModemStatusForTesting(step.status);
        Tick();
        EXPECT_EQ(comm_.ReadCommEvent(), step.mask);
        EXPECT_EQ(comm_.ReadCDHolding(), step.cd);
        EXPECT_EQ(comm_.ReadDSRHolding(), step.dsr);
        EXPECT_EQ(comm_.ReadRIHolding(), step.ri);
        EXPECT_EQ(comm_.ReadCTSHolding(), step.cts);
        // A tick with no line on sets the mask to 0 but adds no call, so the history stays {8, 8,
        // 40} after the fourth step.
        EXPECT_EQ(modemCalls_, step.calls);
    }
}

TEST_F(StatusTest, StatusKeepsItsValuesWhileClosedAndTicksThenDoNothing) {
    Open();
    SetModemStatusForTesting(MS_CTS_ON);
    Tick();
    comm_.CloseComm();
    SetModemStatusForTesting(0);
    // A tick that still polled the closed port would pick up the status 0 set just before and turn
    // the mask from 8 to 0.
    Tick();
    EXPECT_EQ(comm_.ReadCommEvent(), 8u);
    EXPECT_TRUE(comm_.ReadCTSHolding());
    EXPECT_EQ(modemCalls_, std::vector<DWORD>{8});
    EXPECT_TRUE(dialogs_.boxes.empty());
}

struct ThresholdCase {
    const char* name;
    int threshold;
    int waiting;
    int calls;  // over two ticks
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const ThresholdCase& c, std::ostream* os) { *os << c.name; }

class ThresholdTest : public StatusTest, public ::testing::WithParamInterface<ThresholdCase> {};

TEST_P(ThresholdTest, ReceiveDataFiresOnEveryTickWhileEnoughWaits) {
    comm_.SetRThreshold(GetParam().threshold);
    Open();
    device_.Send(std::string(static_cast<std::size_t>(GetParam().waiting), 'r'));
    WaitForWaiting(static_cast<DWORD>(GetParam().waiting));
    Tick();
    Tick();
    EXPECT_EQ(dataCalls_, GetParam().calls);
    // The read empties the queue, so the third tick finds 0 bytes waiting and the count must stay
    // where two ticks left it.
    comm_.ReadInputByte();
    Tick();
    EXPECT_EQ(dataCalls_, GetParam().calls);
}

// The threshold is inclusive: 5 waiting at threshold 5 fires on both ticks, 4 waiting on neither.
// Zero or a negative threshold turns the event off, even with 5 bytes waiting.
INSTANTIATE_TEST_SUITE_P(Thresholds, ThresholdTest,
                         ::testing::Values(ThresholdCase{"Off", 0, 5, 0}, ThresholdCase{"Negative", -1, 5, 0},
                                           ThresholdCase{"FourOfFive", 5, 4, 0}, ThresholdCase{"FiveOfFive", 5, 5, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StatusTest, ALineErrorIsReportedOnceAndReplacedByTheNextTick) {
    Open();
    RaiseCommErrorsForTesting(CE_FRAME);
    Tick();
    EXPECT_EQ(comm_.ReadCommError(), CE_FRAME);
    // With no new error raised, this tick stores 0 over CE_FRAME and leaves the handler uncalled.
    Tick();
    EXPECT_EQ(comm_.ReadCommError(), 0u);
    EXPECT_EQ(errorCalls_, std::vector<DWORD>{CE_FRAME});
}

// Its status query clears the error state without storing the error word.
TEST_F(StatusTest, ReadInDataCountLeavesTheBytesAndCommError) {
    Open();
    device_.Send("1234567");
    WaitForWaiting(7);
    RaiseCommErrorsForTesting(CE_OVERRUN);
    EXPECT_EQ(comm_.ReadInDataCount(), 7u);
    EXPECT_EQ(comm_.ReadCommError(), 0u);
    // The count above has already used up the overrun, so this tick has no error left to pass to
    // the handler.
    Tick();
    EXPECT_TRUE(errorCalls_.empty());
    EXPECT_EQ(comm_.ReadInDataCount(), 7u);
}

// No tick runs here, so the error word can only come from the read's own status query.
TEST_F(StatusTest, AReadReplacesTheErrorWord) {
    Open();
    RaiseCommErrorsForTesting(CE_RXPARITY);
    comm_.ReadInputByte();
    EXPECT_EQ(comm_.ReadCommError(), CE_RXPARITY);
}

}  // namespace
