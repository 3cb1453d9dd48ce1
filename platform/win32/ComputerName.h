// The name of this computer.
#pragma once

#include "platform/vcl/System.h"

// The host name; false, with the reason, when the system does not tell it.
bool GetComputerName(AnsiString& name, AnsiString& reason);
