// The readout of a meter that stopped answering: its last digits stay, dimmed.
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
        SetReadoutDimmed(true);
    });
}

// Restarts the stale period from now.
void TForm_main::MarkReadoutFresh() {
    SetReadoutDimmed(false);
    staleTimer->SetEnabled(false);
    staleTimer->SetEnabled(true);
}

void TForm_main::SetReadoutDimmed(bool dimmed) {
    HandOnReadoutLive(!dimmed);
    ForEachDigitControl(*this, [dimmed](int, TImage* image) { image->SetDimmed(dimmed); });
}
