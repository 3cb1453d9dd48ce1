// TEMPORARY STUB: replaced by the real port and baud tables.
#include "../app/F_main.h"
void ApplySerialSettings() {}
