#pragma once
// One fuzz input as an "imgui.ini" text through ImGui's settings reader with
// the renderer's "[Tavik][OpenWindows]" section, used by the libFuzzer target
// and by the corpus regression test: read, written back, and read again.
#include <cstddef>

#include "tavik/core/types.h"

namespace tavik::fuzz {

// False when the text written back does not read as the same names.
bool RunImGuiIniInput(const u8* data, size_t size);

}  // namespace tavik::fuzz
