// The ambient-occlusion records' table conversion: every member of a layer
// is required, and the layers fill the record's own three in place.
#include <algorithm>

#include "render/aofx.h"
#include "render/render_params_lua.h"
#include "tavik/lua/lua_call.h"
#include "tavik/lua/lua_glue.h"

namespace tavik {

namespace {

// One layer: a table filled strictly into the layer as it is, or a layer
// object copied whole.
void FetchAofxLayerElement(lua_State* L, int index, AofxLayer& out, Scope* scratch, LuaErrorSink sink) {
    const int luaType = lua_type(L, index);
    if (luaType == LUA_TTABLE)
        FetchLuaTableToValueViaReflection(L, index, LuaRecord<AofxLayer>::Get(), &out, scratch, false, sink);
    else if (luaType == LUA_TUSERDATA || luaType == LUA_TLIGHTUSERDATA)
        FetchLuaUserdataCopy(L, index, luaType, out, sink);
    else
        LuaArgTypeError(L, index, TypeName<AofxLayer>::Get(), lua_typename(L, luaType), sink);
}

// The layer list: from key 0 when it holds a value, else from key 1; no more
// entries than its length reaches, and at most three. Layers past the list
// keep their values.
void FetchAofxLayers(lua_State* L, int index, int luaType, void* destination, Scope* scratch, LuaErrorSink sink) {
    if (luaType != LUA_TTABLE) {
        LuaRaiseArgError(L, index, lua_texts::kExpectedTable, sink);
        return;
    }
    const int top = lua_gettop(L);
    if (index < 0 && index > LUA_REGISTRYINDEX) index += top + 1;
    AofxLayer* layers = static_cast<AofxLayer*>(destination);
    const int length = int(lua_objlen(L, index));
    lua_rawgeti(L, index, 0);
    const int first = lua_isnil(L, -1) ? 1 : 0;
    lua_pop(L, 1);
    const int count = std::min(3, length - first + 1);
    const u32 before = sink ? sink->failures : 0;
    for (int i = 0; i < count; ++i) {
        lua_rawgeti(L, index, first + i);
        FetchAofxLayerElement(L, lua_gettop(L), layers[i], scratch, sink);
        lua_settop(L, top);
        if (sink && sink->failures != before) return;
    }
}

template <class M>
struct AofxFetch : RenderParamsFetch<M> {};
template <>
struct AofxFetch<AofxLayer[3]> {
    static constexpr bind::LuaFetchFn kFetch = &FetchAofxLayers;
};

}  // namespace

const bind::TypeBinding& LuaRecord<AofxLayer>::Get() { return LuaRecordWith<AofxLayer, AofxFetch>::value; }
const bind::TypeBinding& LuaRecord<AofxParams>::Get() { return LuaRecordWith<AofxParams, AofxFetch>::value; }

}  // namespace tavik
