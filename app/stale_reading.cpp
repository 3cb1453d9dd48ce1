// Whether the readout is live: a meter that stopped answering, or one whose
// latest reading the digits cannot show, leaves the last digits dimmed.
#include <algorithm>

#include "app/F_main.h"
#include "app/ReadingHandOff.h"
#include "meter/ReplyWait.h"
#include "platform/win32/WinTime.h"

namespace {

constexpr unsigned ShortestStaleMilliseconds = 3000;

}  // namespace

// At least 3 s, and two whole poll cycles with their reply waits, so that a
// long cycle is not taken for a meter that stopped answering.
unsigned TForm_main::StaleAfterMilliseconds() const {
    const DWORD replyWait =
        ReplyWaitMilliseconds(Comm1->BaudRate(), Comm1->DataBits(), Comm1->Parity(), Comm1->StopBits());
    return std::max(ShortestStaleMilliseconds, 2 * (static_cast<unsigned>(std::max(FCycle, 0)) + replyWait));
}

// The timer is not restarted at each reading, which would cost every poll a
// timer's removal and insertion: it runs from the first reading on, and when
// it fires before the stale period since the latest reading is over, it waits
// out the rest.
void TForm_main::CreateStaleTimer() {
    staleTimer = std::make_unique<TTimer>(nullptr);
    staleTimer->SetEnabled(false);
    staleTimer->SetInterval(ShortestStaleMilliseconds);
    staleTimer->SetOnTimer([this](TObject*) {
        const DWORD since = GetTickCount() - lastReadingTick_;
        const unsigned staleAfter = StaleAfterMilliseconds();
        staleTimer->SetEnabled(false);
        if (since < staleAfter) {
            staleTimer->SetInterval(staleAfter - since);
            staleTimer->SetEnabled(true);
            return;
        }
        staleTimer->SetInterval(staleAfter);
        readingRecent_ = false;
        DrawReadoutLiveness();
    });
}

// The stale period starts again from now.
void TForm_main::MarkReadingCame(bool showable) {
    readingRecent_ = true;
    readingShowable_ = showable;
    lastReadingTick_ = GetTickCount();
    DrawReadoutLiveness();
    if (!staleTimer->Enabled()) {
        staleTimer->SetInterval(StaleAfterMilliseconds());
        staleTimer->SetEnabled(true);
    }
}

// The sinks hear at every reading whether readings come, in range or not (a
// publisher that moved to another port waits for the first word there); the
// digits are drawn only when their liveness changes, so a steady readout
// costs each reading nothing here.
void TForm_main::DrawReadoutLiveness() {
    HandOnMeterAnswering(readingRecent_);
    const bool live = ReadoutLive();
    if (drawnLive_ == live)
        return;
    drawnLive_ = live;
    ForEachDigitControl(*this, [live](int, TImage* image) { image->SetDimmed(!live); });
}
