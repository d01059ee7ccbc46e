#pragma once
// The whole-pack check a shader pack passes before Acquire changes a byte.
#include "tavik/core/types.h"

namespace tavik::gx {

// What Acquire needs of a checked pack (positions in the reflection blob).
struct ShaderPackPlan {
    u32 stateBlock;  // the serialized state-group block, checked by its own view
};

// True when every offset, count and index of the reflection blob stays
// inside it and its lists, every code record inside the code blob (null when
// the pack has none), every id patch copies a constant-buffer entry into a
// technique's constant-buffer id, every variable lies inside its buffer,
// option shifts are below 32, name lists are sorted, and nothing Acquire
// rewrites overlaps anything it or the lookups read. Otherwise one ERROR
// line on channel "Asset" naming the pack, and false.
bool CheckShaderPack(const u8* blob, u32 size, const u8* code, u32 codeSize, const char* name, ShaderPackPlan* plan);

}  // namespace tavik::gx
