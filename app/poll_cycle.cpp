// The poll cycle: each tick of Timer1 asks the meter for one reading.
#include "app/F_main.h"
#include "app/ReadingHandOff.h"
#include "meter/MeterFrames.h"
#include "meter/ReplyWait.h"
#include "platform/win32/WinTime.h"

namespace {

// Milliseconds left of a wait that began at start, 0 once it is over. The
// unsigned difference stays right when the tick count wraps during the wait.
DWORD WaitLeft(DWORD start, DWORD milliseconds) {
    const DWORD elapsed = GetTickCount() - start;
    return elapsed >= milliseconds ? 0 : milliseconds - elapsed;
}

// Sends the request over the open port and hands on the reading of a
// well-formed reply.
// False when the port menu suspended polling meanwhile: Timer1 must then
// stay off until a port is chosen.
bool PollOpenPort(TForm_main& form) {
    ReplyFrame = TBytes();
    BuildMeterRequest(RequestFrame);
    if (PollSuspended == 1)
        return false;
    ReplyFrame = form.MeterTransaction(RequestFrame);
    if (PollSuspended == 1)
        return false;
    if (const std::optional<int> reading = MeterReading(ReplyFrame)) {
        HandOnReading(*reading, ReadingShowable(*reading), form.Comm1->CommPort());
        form.ShowReading(*reading);
    }
    return true;
}

}  // namespace

void TForm_main::Timer1Timer(TObject*) {
    // Disabled first and re-armed last, so the next cycle starts FCycle ms
    // after this one ended.
    Timer1->SetEnabled(false);
    if (PollSuspended == 1)
        return;
    if (Comm1->FPortOpen == 0)
        Comm1->SetPortOpen(true);
    if (Comm1->FPortOpen != 0 && !PollOpenPort(*this))
        return;
    Timer1->SetInterval(static_cast<unsigned>(FCycle));
    Timer1->SetEnabled(true);
}

TBytes TForm_main::MeterTransaction(const TBytes& Frame) {
    if (Comm1->FPortOpen == 0)
        return TBytes();
    // Late bytes of an earlier request must not become part of this reply.
    Comm1->SetInDataCount(0);
    if (PollSuspended == 1)
        return TBytes();
    Comm1->OutputByte(Frame);
    const DWORD sent = GetTickCount();
    const DWORD wait = ReplyWaitMilliseconds(Comm1->BaudRate(), Comm1->DataBits(), Comm1->Parity(), Comm1->StopBits());
    WaitPumping(wait);
    // The port menu may have closed the port during the wait, and a port
    // chosen there leaves it closed until the next cycle opens it.
    if (PollSuspended == 1 || Comm1->FPortOpen == 0)
        return TBytes();
    // A silent meter gives no reply: the bytes of an earlier one are no
    // answer to this request.
    if (Comm1->ReadInDataCount() == 0)
        return TBytes();
    TBytes bytes = Comm1->ReadInputByte();
    return bytes.Length() > 0 && ReplyStillCurrent(GetTickCount() - sent, wait) ? bytes : TBytes();
}

void TForm_main::Timer2Timer(TObject*) { Timer2->SetEnabled(false); }

// Keeps the window responsive during the wait, dispatching each message as it
// comes, but sleeps between messages instead of spinning. The wait for
// messages dispatches what is already waiting before it sleeps, so the loop
// needs no pass of its own over the queue.
void WaitPumping(DWORD Milliseconds) {
    const DWORD start = GetTickCount();
    for (DWORD left = WaitLeft(start, Milliseconds); left > 0; left = WaitLeft(start, Milliseconds))
        MsgWaitForMultipleObjects(0, nullptr, FALSE, left, QS_ALLINPUT);
}
