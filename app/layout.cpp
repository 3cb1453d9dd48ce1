// TEMPORARY STUB: replaced by the real layout and size commands.
#include "F_main.h"
void TForm_main::LayoutDisplay() {}
void TForm_main::ApplyWindowRegion() {}
void TForm_main::MaximizeCommand() {}
void TForm_main::MinimizeCommand() {}
void TForm_main::InitialSizeCommand() {}
