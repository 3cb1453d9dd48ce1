// The readout of a meter that stopped answering: its last digits stay, dimmed.
#include "app/F_main.h"

namespace {

constexpr unsigned StaleAfterMilliseconds = 3000;

}  // namespace

void TForm_main::CreateStaleTimer() {
    StaleTimer = std::make_unique<TTimer>(nullptr);
    StaleTimer->SetEnabled(false);
    StaleTimer->SetInterval(StaleAfterMilliseconds);
    StaleTimer->SetOnTimer([this](TObject*) {
        StaleTimer->SetEnabled(false);
        SetReadoutDimmed(true);
    });
}

// Restarts the stale period from now.
void TForm_main::MarkReadoutFresh() {
    SetReadoutDimmed(false);
    StaleTimer->SetEnabled(false);
    StaleTimer->SetEnabled(true);
}

void TForm_main::SetReadoutDimmed(bool Dimmed) {
    ForEachDigitControl(*this, [Dimmed](int, TImage* image) { image->SetDimmed(Dimmed); });
}
