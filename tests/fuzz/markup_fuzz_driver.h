#pragma once
// One fuzz input through the libRocket stand-in, used by the libFuzzer target
// and by the corpus regression test: the input as a whole document, and as
// the body and linked style sheet of another; both loaded, updated, rendered
// and their markup written back and read again. The game's markup face is
// loaded, so text is laid out and its glyphs rasterised.
#include <cstddef>

#include "tavik/core/types.h"

namespace tavik::fuzz {

// False when the face does not load, or the kit kept a context or a document
// past its shutdown.
bool RunMarkupInput(const u8* data, size_t size);

}  // namespace tavik::fuzz
