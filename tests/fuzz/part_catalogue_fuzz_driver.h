#pragma once
// One fuzz input as the part catalogue "vehicleparts.json", used by the
// libFuzzer target and by the corpus regression test.
#include <cstddef>

#include "tavik/core/types.h"

namespace tavik::fuzz {

// False when an accepted catalogue holds a definition whose texts are not
// the file's own, that names no slot or two, or whose kinds keep a space in
// their first two words.
bool RunPartCatalogueInput(const u8* data, size_t size);

}  // namespace tavik::fuzz
