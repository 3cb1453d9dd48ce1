// TEMPORARY STUB: replaced by the real form definition.
#include "FormDefinition.h"
