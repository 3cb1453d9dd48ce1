// Code loaded at run time: a shared module that only some runs need, so that
// the others neither map nor relocate it and the libraries it brings.
#pragma once

#include "platform/vcl/System.h"

// Loads the module at PATH, taken from the running program's own folder when
// relative, and returns the address of its symbol ENTRY; the module stays
// loaded for the rest of the run. Null, with the reason, when either cannot
// be found.
void* LoadModuleEntry(const AnsiString& path, const AnsiString& entry, AnsiString& reason);
