#pragma once
// The system's texts for its error codes.
#include "tavik/core/types.h"

namespace tavik::os {

// The system's text for an errno value, or null for an unknown code.
// Signal-safe: the text is static and independent of the locale.
const char* ErrorText(s32 code);

}  // namespace tavik::os
