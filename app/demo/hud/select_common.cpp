/*
 * Turns colours, frame texts and script name lists into the plain strings and arrays that the
 * select menus use.
 */
#include "hud/select_common.h"

#include <lua.hpp>

#include <cstdio>

#include "tavik/core/alloc/scope.h"
#include "tavik/core/memory_tags.h"
#include "tavik/core/string.h"
#include "gameplay/gameplay_hooks.h"
#include "tavik/lua/lua_call.h"
#include "tavik/lua/lua_glue.h"
#include "tavik/lua/lua_vectors.h"

namespace tavik {

namespace {
// A script's colour may hold any number: one without an int value is 0.
u32 ColourChannel(float x) {
    // The negated range test also catches NaN, which fails both comparisons; converting such a
    // value to int would be undefined.
    const float v = x * 255.0f;
    if (!(v > -2147483648.0f && v < 2147483648.0f)) return 0;
    // 0.5 gives 127.5, cut to 127 or 7f; 2.0 gives 510, whose low byte is fe, so values above 1
    // wrap rather than saturate.
    return u32(s32(v)) & 0xFFu;
}
}  // namespace

rde::string MarkupColourText(const TVec4<float>& colour) {
    const u32 packed = ColourChannel(colour.x) << 24 | ColourChannel(colour.y) << 16 | ColourChannel(colour.z) << 8 |
                       ColourChannel(colour.w);
    char text[16];
    snprintf(text, sizeof(text), "#%.8x", packed);
    return rde::string(text);
}

const char* CopyFrameText(Scope& frameScope, const char* text) {
    // Passing the text as an argument to "%s" keeps percent signs in a player's name from being
    // read as format directives.
    const char* copy = text ? ScopePrintf(frameScope, "%s", text) : nullptr;
    return copy ? copy : "";
}

void ReadNameList(LuaState& lua, const LuaTableReference& table, const char* function, ArrayData<rde::string>& out) {
    rde::vector<rde::string> names;
    if (lua.L && !table.Empty())
        names = LuaPCallResult<0>(lua, LuaTableKey(&table, function), 1, rde::vector<rde::string>(),
                                  [](lua_State* L, int first, rde::vector<rde::string>& list, LuaErrorSink sink) {
                                      FetchLuaNameList(L, first, list, sink);
                                  });
    // Sized from the result even when the call gave no names, so out doesn't keep an earlier list.
    out.Allocate(u32(names.size()), MemoryTag());
    for (u32 i = 0; i < out.Length(); ++i) out[i] = names[i];
}

}  // namespace tavik
