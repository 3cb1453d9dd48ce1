// The port menu used while a poll cycle waits for the meter's reply, and the
// length of that wait at fast and slow rates.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <memory>

#include "form_fixture.h"
#include "meter_pty.h"

#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"

namespace {

using std::chrono::milliseconds;

constexpr int MenuRowHeight = 16;
constexpr int Com9Row = 8;

enum class PortMenu { Untouched, Opened, OpenedAndPortChosen };

struct WaitCase {
    const char* name;
    PortMenu portMenu;
    const char* shown;
    int pollSuspended;
    bool timerEnabled;
};

void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }

const WaitCase WaitCases[] = {
    {"ReplyDuringWaitIsShown", PortMenu::Untouched, "65.4", 0, true},
    {"PortMenuDuringWaitEndsCycle", PortMenu::Opened, "___", 1, false},
    {"PortChosenDuringWaitEndsCycleWithoutABox", PortMenu::OpenedAndPortChosen, "___", 0, true},
};

class CycleWaitTest : public DisplayFormTest, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(CycleWaitTest, PortMenuSuspendsTheWaitingCycle) {
    const WaitCase& c = GetParam();
    MeterPty meter;
    // The form's first paint decodes every picture; done inside the wait, it
    // could outlast it on a loaded machine before the timer below had its turn.
    Application->ProcessMessages();
    // Answers the request while the cycle waits, then uses the port menu.
    auto duringWait = std::make_unique<TTimer>(nullptr);
    duringWait->SetInterval(20);
    duringWait->SetOnTimer([&](TObject*) {
        duringWait->SetEnabled(false);
        meter.Reply(654);
        if (c.portMenu == PortMenu::Untouched)
            return;
        Form().Label_comport->MouseDown(mbLeft, 0, 2, 2);
        if (c.portMenu == PortMenu::OpenedAndPortChosen) {
            Form().ListBox_COMn->MouseMove(0, 2, Com9Row * MenuRowHeight + 2);
            Form().ListBox_COMn->MouseDown(mbLeft, 0, 2, Com9Row * MenuRowHeight + 2);
        }
    });
    duringWait->SetEnabled(true);

    Form().Timer1Timer(Form().Timer1);

    EXPECT_FALSE(duringWait->Enabled());
    EXPECT_EQ(meter.Request(), RequestBytes());
    EXPECT_EQ(VisibleReadout(Form()), c.shown);
    EXPECT_EQ(PollSuspended, c.pollSuspended);
    EXPECT_EQ(Form().Timer1->Enabled(), c.timerEnabled);
    EXPECT_EQ(Form().Comm1->FPortOpen, c.portMenu == PortMenu::Untouched ? 1 : 0);
    EXPECT_EQ(Form().ListBox_COMn->Visible(), c.portMenu == PortMenu::Opened);
    EXPECT_TRUE(boxes_.empty());
}

INSTANTIATE_TEST_SUITE_P(Cycle, CycleWaitTest, ::testing::ValuesIn(WaitCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct ReplyTimeCase {
    const char* name;
    int baudIndex;
    milliseconds answerAfter;
    bool read;
};

void PrintTo(const ReplyTimeCase& c, std::ostream* os) { *os << c.name; }

// 8 request and 11 reply bytes of 10 bits take 158 ms at 1200 baud: a meter
// that answers as fast as its line allows has its reply in only then.
const ReplyTimeCase ReplyTimeCases[] = {
    {"At19200AnAnswerAfter60msIsRead", 8, milliseconds(60), true},
    {"At19200AnAnswerAfter150msIsNot", 8, milliseconds(150), false},
    {"At1200AnAnswerAsFastAsTheLineAllowsIsRead", 3, milliseconds(159), true},
};

class ReplyTimeTest : public DisplayFormTest, public ::testing::WithParamInterface<ReplyTimeCase> {};

// A loaded machine may hold up the meter or the program for a moment, so the
// outcome the wait gives must show in one of a few cycles; a wait of the
// wrong length gives the other outcome in every cycle.
TEST_P(ReplyTimeTest, TheCycleWaitsLongEnoughForTheLineAndNoLonger) {
    const ReplyTimeCase& c = GetParam();
    MeterPty meter;
    Form().FBaudIndex = c.baudIndex;
    ApplySerialSettings();
    constexpr int Attempts = 3;
    bool outcomeSeen = false;
    for (int attempt = 0; attempt < Attempts && !outcomeSeen; ++attempt) {
        Form().LayoutDisplay();
        // Paints first: drawing digits that the last attempt showed must not
        // stretch this attempt's wait.
        Application->ProcessMessages();
        meter.AnswerAfter(c.answerAfter, 654);
        Form().Timer1Timer(Form().Timer1);
        meter.AwaitAnswer();
        outcomeSeen = (VisibleReadout(Form()) == "65.4") == c.read;
    }
    EXPECT_TRUE(outcomeSeen) << "the reply was " << (c.read ? "never" : "always") << " read";
    EXPECT_TRUE(boxes_.empty());
}

INSTANTIATE_TEST_SUITE_P(Cycle, ReplyTimeTest, ::testing::ValuesIn(ReplyTimeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The end of the run closes the port, which lets go of its lock.
TEST_F(DisplayFormTest, ReleasingTheSerialPortLetsGoOfItsLock) {
    MeterPty meter;
    Form().Timer1Timer(Form().Timer1);
    ASSERT_EQ(Form().Comm1->FPortOpen, 1);
    const int slave = open(meter.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(slave, 0);
    EXPECT_NE(flock(slave, LOCK_EX | LOCK_NB), 0);

    ReleaseSerialPort();

    EXPECT_EQ(flock(slave, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(Form().Comm1->FPortOpen, 0);
    close(slave);
}

}  // namespace
