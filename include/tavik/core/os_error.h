#pragma once
// Texts of the system's error codes, for the subsystems that report them.
#include "tavik/core/types.h"

namespace tavik {

// The system's text for an error code (errno), or null when it has none.
const char* FormatWindowsError(s32 code);
// Logs "ERRORMESSAGE: <text>", or "ERRORNUMBER: <code>" without a text.
void LogWindowsError(s32 code);

}  // namespace tavik
