// TEMPORARY STUB: replaced by the real start-up.
#include "F_main.h"
