#pragma once
// One fuzz input through the script GUI's asset readers, used by the
// libFuzzer target and by the corpus regression test: the input as a user
// image (decoded as the GUI's image cache decodes) and as a font file (added
// to a kit font atlas at two sizes, baked into RGBA pixels and cleared).
#include <cstddef>

#include "tavik/core/types.h"

namespace tavik::fuzz {

// False when a decoded image or a baked atlas is inconsistent, or the atlas
// kept memory past its clear.
bool RunGuiAssetInput(const u8* data, size_t size);

}  // namespace tavik::fuzz
