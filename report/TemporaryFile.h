// A file for what the report keeps only while it runs (standard input, the
// interval rows), where the user asks for such files.
#pragma once

#include <cstdio>

namespace report {

// A new file in $TMPDIR, or /tmp when that is unset or empty, open for
// reading and writing and gone when closed; nullptr with errno set when none
// can be made.
std::FILE* OpenTemporaryFile();

}  // namespace report
