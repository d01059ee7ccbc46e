#pragma once
// Ends the program over something the user can mend (missing or broken
// content): the message in the log and in the "Fatal error" box, then the
// exit code. No crash dump: nothing in the program failed.
#include "tavik/core/types.h"

namespace tavik {

[[noreturn]] void FatalExit(int exitCode, int line, const char* file, const char* format, ...) tqPRINTF_LIKE(4, 5);

}  // namespace tavik

#define tqFatalExit(exitCode, ...) ::tavik::FatalExit(exitCode, __LINE__, __FILE__, __VA_ARGS__)
