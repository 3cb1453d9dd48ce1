/*
 * Runs the application's form creation, message loop and message waits in real time. Each test
 * initializes Application first; those that need a main form let CreateForm make it, and Run then
 * loops until that form is closed or a signal arrives. Timers with staggered intervals place a
 * close or a signal inside a nested wait or an open box. The last tests leave Run out and set
 * elapsed time against processor time to tell a sleeping wait from a spinning one.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <thread>

#include "Pump.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/FormWindow.h"
#include "platform/vcl/Forms.h"

namespace {

// Processor time used by the whole process, all threads together. It hardly grows while the
// process sleeps, which is what the wait tests rely on.
double CpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

class Probe;
// Global so that the constructor of Probe can compare it with its own address while CreateForm is
// still running.
Probe* ProbeForm = nullptr;

// Looks at what the application has done before its constructor body runs.
class Probe : public TForm {
public:
    // The flag is set as the last statement, after the form is shown and the handler assigned. An
    // OnCreate fired by either of those steps would copy false into createdAfterBody.
    explicit Probe(TComponent* owner) : TForm(owner) {
        referenceWasSet = ProbeForm == this;
        SetVisible(true);
        OnCreate = [this](TObject*) { createdAfterBody = constructed; };
        constructed = true;
    }
    bool referenceWasSet = false;
    bool constructed = false;
    bool createdAfterBody = false;
};

class Failing : public TForm {
public:
    explicit Failing(TComponent* owner) : TForm(owner) { throw Exception("Cannot create file"); }
};

class LoopTest : public ::testing::Test {
protected:
    void SetUp() override { Application->Initialize(); }
};

TEST_F(LoopTest, CreateFormStoresTheReferenceFirstAndRunsOnCreateAfterTheConstructor) {
    Application->CreateForm(ProbeForm);
    ASSERT_NE(ProbeForm, nullptr);
    EXPECT_TRUE(ProbeForm->referenceWasSet);
    EXPECT_TRUE(ProbeForm->createdAfterBody);
    EXPECT_EQ(Application->MainForm(), ProbeForm);
    EXPECT_EQ(ProbeForm->Owner(), Application);
    EXPECT_TRUE(ProbeForm->Window()->isVisible());

    // A second form gets its own reference but does not take over as main form.
    Probe* second = nullptr;
    Application->CreateForm(second);
    EXPECT_EQ(Application->MainForm(), ProbeForm);
}

TEST_F(LoopTest, AFailingConstructorLeavesTheReferenceNullAndPassesTheException) {
    // A non-null start value that is never dereferenced: finding null afterwards proves that
    // CreateForm wrote to the reference although the constructor threw.
    Failing* form = reinterpret_cast<Failing*>(1);
    EXPECT_THROW(Application->CreateForm(form), Exception);
    EXPECT_EQ(form, nullptr);
    EXPECT_EQ(Application->MainForm(), nullptr);
}

TEST_F(LoopTest, RunWithoutAMainFormReturnsAtOnce) {
    Application->Run();
    EXPECT_FALSE(Application->Terminated());
}

// A cycle that waits while pumping is interrupted by a close: it runs to its
// end, Run returns after it, and no later tick is handled.
TEST_F(LoopTest, CloseDuringANestedWaitEndsTheRunOnceTheWaitIsOver) {
    Application->CreateForm(ProbeForm);
    // The cycle's handler starts at about 20 ms and pumps for 200 ms, so the closer's tick at
    // about 60 ms is handled inside that nested pump. The ticker, every 5 ms, would have many
    // chances to tick between the close and the end of the wait.
    TTimer cycle(ProbeForm), closer(ProbeForm), ticker(ProbeForm);
    bool cycleEnded = false;
    bool closed = false;
    int ticksAfterClose = 0;
    cycle.SetInterval(20);
    cycle.SetOnTimer([&](TObject*) {
        // Disabled first, or the nested pump would deliver this timer's next tick and enter the
        // handler again.
        cycle.SetEnabled(false);
        PumpFor(200);
        cycleEnded = true;
    });
    closer.SetInterval(60);
    closer.SetOnTimer([&](TObject*) {
        closer.SetEnabled(false);
        // Proves that the close really falls inside the wait; after it, the test would show
        // nothing about nesting.
        EXPECT_FALSE(cycleEnded);
        ProbeForm->Close();
        closed = true;
    });
    ticker.SetInterval(5);
    ticker.SetOnTimer([&](TObject*) { ticksAfterClose += closed ? 1 : 0; });

    Application->Run();
    EXPECT_TRUE(closed);
    EXPECT_TRUE(cycleEnded);
    EXPECT_TRUE(Application->Terminated());
    EXPECT_EQ(ticksAfterClose, 0);
    EXPECT_FALSE(ProbeForm->Window()->isVisible());
}

struct EndSignalCase {
    const char* name;
    int signal;
    bool boxUp;
};

void PrintTo(const EndSignalCase& c, std::ostream* os) { *os << c.name; }

class EndSignalTest : public LoopTest, public ::testing::WithParamInterface<EndSignalCase> {};

// What follows the loop (closing the serial port) must happen however the run
// ends: the signals end the loop as a close of the main form does, and a box
// that is up then does not hold the run.
TEST_P(EndSignalTest, EndsTheRunLikeACloseOfTheMainForm) {
    const EndSignalCase& c = GetParam();
    Application->CreateForm(ProbeForm);
    TTimer boxTimer(ProbeForm), signalTimer(ProbeForm);
    bool boxReturned = false;
    boxTimer.SetInterval(10);
    // The box goes up at about 10 ms and ShowMessage does not return while it is up, so the signal
    // at about 60 ms finds it open. Without a box the flag stays false, which also equals boxUp.
    boxTimer.SetOnTimer([&](TObject*) {
        boxTimer.SetEnabled(false);
        if (c.boxUp) {
            ShowMessage("Error opening serial port");
            boxReturned = true;
        }
    });
    signalTimer.SetInterval(60);
    signalTimer.SetOnTimer([&](TObject*) {
        signalTimer.SetEnabled(false);
        // Sends a real signal to the test's own process, so a signal left at its default action
        // would end the whole test program.
        kill(getpid(), c.signal);
    });

    Application->Run();
    EXPECT_TRUE(Application->Terminated());
    // Timers start enabled, so a disabled one shows that its handler ran and sent the signal: the
    // run did not end for some other reason.
    EXPECT_FALSE(signalTimer.Enabled());
    EXPECT_EQ(boxReturned, c.boxUp);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndSignalTest,
                         ::testing::Values(EndSignalCase{"Term", SIGTERM, false}, EndSignalCase{"Int", SIGINT, false},
                                           EndSignalCase{"Hup", SIGHUP, false},
                                           EndSignalCase{"TermWithABoxUp", SIGTERM, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoopTest, ProcessMessagesDispatchesWhatIsWaitingAndReturnsAtOnce) {
    int calls = 0;
    // A queued call does not run here but waits in the event queue, even though the caller is on
    // the receiving thread.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { ++calls; }, Qt::QueuedConnection);
    const DWORD start = GetTickCount();
    Application->ProcessMessages();
    EXPECT_EQ(calls, 1);
    Application->ProcessMessages();
    EXPECT_LT(GetTickCount() - start, 50u);
}

TEST_F(LoopTest, MsgWaitSleepsUntilTheTimeOutWithoutSpinning) {
    // Empties the queue first, as an event left over from before would end the wait early.
    Application->ProcessMessages();
    const DWORD start = GetTickCount();
    const double cpuStart = CpuMilliseconds();
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 150, QS_ALLINPUT), WAIT_TIMEOUT);
    EXPECT_GE(GetTickCount() - start, 149u);
    // A loop that polled for the whole 150 ms would use about that much processor time; a sleeping
    // wait stays far below 60 ms.
    EXPECT_LT(CpuMilliseconds() - cpuStart, 60.0);
}

TEST_F(LoopTest, MsgWaitWakesForAnEventPostedToTheUiThread) {
    Application->ProcessMessages();
    bool dispatched = false;
    std::thread poster([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&] { dispatched = true; }, Qt::QueuedConnection);
    });
    const DWORD start = GetTickCount();
    const double cpuStart = CpuMilliseconds();
    const DWORD result = MsgWaitForMultipleObjects(0, nullptr, FALSE, 2000, QS_ALLINPUT);
    const DWORD waited = GetTickCount() - start;
    // After the join the call has surely been posted, and the thread no longer touches the locals
    // it captured by reference. ProcessMessages then dispatches the call if the wait only woke for
    // it.
    poster.join();
    Application->ProcessMessages();
    EXPECT_EQ(result, WAIT_OBJECT_0);
    EXPECT_TRUE(dispatched);
    // The poster may begin its 30 ms sleep before start is read, so the bound is a little lower.
    // The upper bound lies well under the 2000 ms time-out.
    EXPECT_GE(waited, 25u);
    EXPECT_LT(waited, 1000u);
    EXPECT_LT(CpuMilliseconds() - cpuStart, 60.0);
}

}  // namespace
