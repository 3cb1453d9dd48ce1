// TEMPORARY STUB: replaced by the real poll cycle.
#include "F_main.h"
void TForm_main::Timer1Timer(TObject*) {}
void TForm_main::Timer2Timer(TObject*) {}
TBytes TForm_main::MeterTransaction(const TBytes&) { return {}; }
void WaitPumping(DWORD) {}
