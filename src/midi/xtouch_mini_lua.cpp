// The board's script binding, from its one declaration.
#include "tavik/midi/xtouch_mini_lua.h"

namespace tavik {

namespace internal {
void FetchLuaStringArray(lua_State* L, int index, int luaType, ArrayView<const char*>& out, Scope* scratch,
                         LuaErrorSink sink) {
    // Emptied first, so each early return leaves an empty array.
    out = {};
    if (luaType != LUA_TTABLE) {
        LuaExpectedTableError(L, index, sink);
        return;
    }
    if (!tqVerifyMsg(scratch, "scratch")) return;
    // A negative index counts from the top, which moves as values are pushed: with 5 on the stack,
    // -1 becomes 5. Pseudo-indices, at LUA_REGISTRYINDEX and below, stay as they are.
    if (index < 0 && index > LUA_REGISTRYINDEX) index += lua_gettop(L) + 1;
    const u32 count = u32(lua_objlen(L, index));
    const char** names = scratch->Alloc<const char*>(count);
    for (u32 i = 0; i < count; ++i) {
        lua_rawgeti(L, index, int(i + 1));
        names[i] = FetchString(L, -1, lua_type(L, -1), sink);
        lua_pop(L, 1);
        // An entry for which FetchString gives null becomes an empty text.
        if (!names[i]) names[i] = "";
    }
    out = {names, count};
}
}  // namespace internal

const bind::TypeBinding& XTouchMiniLuaType() { return LuaTypeOf<XTouchMini>(); }

void RegisterMidiLuaTypes(lua_State* L) { RegisterType(L, XTouchMiniLuaType()); }

}  // namespace tavik

tqREGISTER_TYPE(tavik::XTouchMini);
