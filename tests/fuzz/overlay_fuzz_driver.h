#pragma once
// One fuzz input as the text directives of an objective overlay, used by the
// libFuzzer target and by the corpus regression test: each line a setting
// ("target=spec"), or a fill ("@target@markup"), applied to a document that
// records the edits.
#include <cstddef>

#include "tavik/core/types.h"

namespace tavik::fuzz {

// False when an edit reached an element the document never made.
bool RunOverlayInput(const u8* data, size_t size);

// The one report a directive may trip: a setting without "=".
bool IsExpectedOverlayReport(const char* expression);

}  // namespace tavik::fuzz
