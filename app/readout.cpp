// TEMPORARY STUB: replaced by the real readout.
#include "F_main.h"
void TForm_main::ShowReading(int) {}
void DecomposeReading(int) {}
