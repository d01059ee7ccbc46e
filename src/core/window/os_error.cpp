/*
 * Turns a system error code into text and logs it, falling back to the bare number when there is
 * no text.
 */
#include "tavik/core/os_error.h"

#include "core/os/os_error.h"
#include "tavik/core/log.h"

namespace tavik {

const char* FormatWindowsError(s32 code) { return os::ErrorText(code); }

void LogWindowsError(s32 code) {
    if (const char* text = FormatWindowsError(code))
        tqLogError("todo", "ERRORMESSAGE: %s", text);
    else
        tqLogError("todo", "ERRORNUMBER: %d", code);
}

}  // namespace tavik
