#pragma once
// The developer tools' renderer as scripts see it: ImGuiRenderer with its
// four methods, the ImGui constant tables and the two ImGui vectors.
//
// Threads: every entry runs on the thread that runs the Lua state.
#include "tavik/core/array.h"
#include "tavik/core/typeinfo.h"
#include "tavik/gx/gpu_ids.h"

struct lua_State;

namespace tavik {
class ImGuiRenderer;
namespace internal {
struct ThreadId;
}
}  // namespace tavik

// The arguments' names in scripts' type errors.
tqTYPE_NAME(tavik::ImGuiRenderer, "class tavik::ImGuiRenderer");
tqTYPE_NAME(tavik::internal::ThreadId, "struct tavik::ThreadId");
tqTYPE_NAME(tavik::tag_TextureId, "struct tavik::tag_TextureId");

namespace tavik {
namespace bind {
struct TypeBinding;
}

// The 8 records with their Lua hooks, in registration order.
ArrayView<const bind::TypeBinding* const> ImGuiLuaTypes();
// Once per state, before any script runs.
void RegisterImGuiTypes(lua_State* L);

}  // namespace tavik
