// TEMPORARY STUB: replaced by the real settings reader.
#include "../app/F_main.h"
void LoadSettings() {}
