#pragma once
// Outside text (player names from the platform and the competition server)
// made safe to set as inner RML: it shows as written and adds no elements.
#include "tavik/core/types.h"
#include "tavik/rde/basic_string.h"

namespace tavik {

// The first maxBytes bytes of text (all of it when shorter) with '&', '<'
// and '>' written as entities. Null gives "".
void EscapeMarkupText(rde::string& out, const char* text, u32 maxBytes);

}  // namespace tavik
