// Whether the readout is live: a meter that stopped answering, or one whose
// latest reading the digits cannot show, leaves the last digits dimmed.
#include "app/F_main.h"
#include "app/ReadingHandOff.h"

namespace {

constexpr unsigned StaleAfterMilliseconds = 3000;

}  // namespace

void TForm_main::CreateStaleTimer() {
    staleTimer = std::make_unique<TTimer>(nullptr);
    staleTimer->SetEnabled(false);
    staleTimer->SetInterval(StaleAfterMilliseconds);
    staleTimer->SetOnTimer([this](TObject*) {
        staleTimer->SetEnabled(false);
        readingRecent_ = false;
        DrawReadoutLiveness();
    });
}

// Restarts the stale period from now.
void TForm_main::MarkReadingCame(bool showable) {
    readingRecent_ = true;
    readingShowable_ = showable;
    DrawReadoutLiveness();
    staleTimer->SetEnabled(false);
    staleTimer->SetEnabled(true);
}

void TForm_main::DrawReadoutLiveness() {
    const bool dimmed = !ReadoutLive();
    HandOnReadoutLive(!dimmed);
    ForEachDigitControl(*this, [dimmed](int, TImage* image) { image->SetDimmed(dimmed); });
}
