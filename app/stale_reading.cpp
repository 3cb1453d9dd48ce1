// Whether the readout is live: a meter that stopped answering, or one whose
// latest reading the digits cannot show, leaves the last digits dimmed.
#include "app/F_main.h"
#include "app/ReadingHandOff.h"
#include "platform/win32/WinTime.h"

namespace {

constexpr unsigned StaleAfterMilliseconds = 3000;

}  // namespace

// The timer is not restarted at each reading, which would cost every poll a
// timer's removal and insertion: it runs from the first reading on, and when
// it fires before the stale period since the latest reading is over, it waits
// out the rest.
void TForm_main::CreateStaleTimer() {
    staleTimer = std::make_unique<TTimer>(nullptr);
    staleTimer->SetEnabled(false);
    staleTimer->SetInterval(StaleAfterMilliseconds);
    staleTimer->SetOnTimer([this](TObject*) {
        const DWORD since = GetTickCount() - lastReadingTick_;
        staleTimer->SetEnabled(false);
        if (since < StaleAfterMilliseconds) {
            staleTimer->SetInterval(StaleAfterMilliseconds - since);
            staleTimer->SetEnabled(true);
            return;
        }
        staleTimer->SetInterval(StaleAfterMilliseconds);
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
    staleTimer->SetEnabled(true);
}

// The sinks hear it at every reading (a publisher that moved to another
// port waits for the first word of liveness there); the digits are drawn
// only when it changes, so a steady readout costs each reading nothing here.
void TForm_main::DrawReadoutLiveness() {
    const bool live = ReadoutLive();
    HandOnReadoutLive(live);
    if (drawnLive_ == live)
        return;
    drawnLive_ = live;
    ForEachDigitControl(*this, [live](int, TImage* image) { image->SetDimmed(!live); });
}
