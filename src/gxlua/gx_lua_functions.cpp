// The hand-written Lua entries of the graphics types.
#include "tavik/core/memory_tags.h"
#include "tavik/gx/gx_lua.h"

namespace tavik {

// A script's column is a stored row: column 3 returns rows[3], which the two functions below read
// as the position. An index outside 0 to 3 is reported and gives an empty vector.
TVec4<float> Mat4_GetColumn(const Mat4* self, int column) {
    if (!tqVerifyMsg(self && column >= 0 && column < 4, "self && column >= 0 && column < 4")) return {};
    return self->rows[column];
}

float Mat4_GetHeight(const Mat4* self) {
    if (!tqVerifyMsg(self, "self")) return 0.0f;
    return self->rows[3].y;
}

// Pushes x, y and z as three separate results rather than a vector, so a script can write local x,
// y, z = ... with no table made.
int Mat4_GetPosition(lua_State* L) {
    LuaCheckArgCount(L, 1);
    const Mat4* self = FetchLuaPointer<Mat4>(L, 1, lua_type(L, 1));
    const TVec4<float> position = tqVerifyMsg(self, "self") ? self->rows[3] : TVec4<float>{};
    lua_pushnumber(L, position.x);
    lua_pushnumber(L, position.y);
    lua_pushnumber(L, position.z);
    return 3;
}

namespace {
// One step of a Lua generic for loop: it gets the model and the previous index, and returns the
// next index with its node. A single nil ends the loop.
int ModelAsset_NextNode(lua_State* L) {
    LuaCheckArgCount(L, 2);
    const gx::ModelAsset* model = FetchLuaPointer<gx::ModelAsset>(L, 1, lua_type(L, 1));
    int index = 0;
    FetchLuaValue<int>(L, 2, lua_type(L, 2), index, nullptr, nullptr);
    const u32 count = model ? model->NodeCount() : 0;
    // The first call passes -1, which wraps as u32 so that adding 1 gives 0. With three nodes the
    // steps yield 0, 1 and 2, then 3 reaches the count. A null model counts as empty and stops at
    // once.
    const u32 next = u32(index) + 1;
    if (next >= count) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushinteger(L, lua_Integer(next));
    LuaPushPointer(L, model->Nodes(next));
    return 2;
}
}  // namespace

// Returns the three values a generic for expects: the step function, the model it is called with,
// and the starting index. That start is -1 because nodes are numbered from 0.
int ModelAsset_Nodes(lua_State* L) {
    LuaCheckArgCount(L, 1);
    const gx::ModelAsset* model = FetchLuaPointer<gx::ModelAsset>(L, 1, lua_type(L, 1));
    tqAssertMsg(model, "self");
    lua_pushcfunction(L, &ModelAsset_NextNode);
    LuaPushPointer(L, model);
    lua_pushinteger(L, -1);
    return 3;
}

void FetchLuaArrayData(lua_State* L, int index, ArrayData<gx::ModelAsset*>& out) {
    // No balance check object: a reader may raise, and nothing may touch the
    // stack while that unwinds.
    const int luaType = lua_type(L, index);
    if (luaType == LUA_TTABLE) {
        const u32 n = u32(lua_objlen(L, index));
        // Scripts may fill the table from 0 or from 1, but lua_objlen counts from 1. With n = 3
        // and an entry at 0, first is 0 and length 4; without that entry, first is 1 and length 3.
        // An empty table gives length 0.
        lua_rawgeti(L, index, 0);
        const bool hasZero = !lua_isnil(L, -1);
        lua_pop(L, 1);
        const u32 first = hasZero ? 0 : 1;
        const u32 length = n + 1 - first;
        if (out.Length() != length) out.Allocate(length, memory_tags::kGX);
        for (u32 i = first; i <= n; ++i) {
            lua_rawgeti(L, index, int(i));
            // Subtracting first makes the output start at 0 for both kinds of table.
            out.Data()[i - first] = FetchLuaPointer<gx::ModelAsset>(L, -1, lua_type(L, -1));
            lua_pop(L, 1);
        }
        return;
    }
    if (luaType != LUA_TUSERDATA && luaType != LUA_TLIGHTUSERDATA)
        LuaArgTypeError(L, index, TypeName<ArrayData<gx::ModelAsset*>>::Get(), lua_typename(L, luaType), nullptr);
    const auto* source = FetchLuaPointer<ArrayData<gx::ModelAsset*>>(L, index, luaType);
    // luaL_argerror does not return, so source is not null below.
    if (!source) luaL_argerror(L, index, lua_texts::kNullSelf);
    if (out.Length() != source->Length()) out.Allocate(source->Length(), memory_tags::kGX);
    for (u32 i = 0; i < source->Length(); ++i) out.Data()[i] = source->Data()[i];
}

template <>
void FetchLuaValue<ArrayView<const u8>>(lua_State* L, int index, int luaType, ArrayView<const u8>& out, Scope*,
                                        LuaErrorSink sink) {
    if (luaType != LUA_TUSERDATA && luaType != LUA_TLIGHTUSERDATA) {
        LuaArgTypeError(L, index, TypeName<ArrayView<const u8>>::Get(), lua_typename(L, luaType), sink);
        // The output is emptied so that a caller who goes on after the error doesn't see an old
        // view.
        out = {};
        return;
    }
    const auto* view = FetchLuaUserdataPointer<ArrayView<const u8>>(L, index, luaType, sink);
    if (!view) luaL_argerror(L, index, lua_texts::kNullSelf);
    out = *view;
}

namespace gx_lua {

Mat4 ModelNode_World(const gx::MdlNode& node) { return node.world; }

int SubMesh_MaterialIndex(const gx::MdlSubmesh& submesh) { return int(submesh.materialIndex); }

s32 ShaderPackInfo_GraphicsTechniqueIndex(const gx::ShaderPackInfo& info, LuaRequiredText name) {
    return info.GraphicsTechniqueIndex(name.text);
}

const gx::Technique* ShaderPackInfo_GraphicsTechniques(const gx::ShaderPackInfo& info, u32 index) {
    // The pack's accessor only reports an index past its techniques.
    return index < info.numGraphicsTechniques ? info.GraphicsTechniques(index) : nullptr;
}

// Takes the scope by reference and passes its address on; the C++ method takes a pointer, which
// may be null.
void StateGroupWriter_Begin(gx::StateGroupWriter& writer, gx::GpuDevice& device, Scope& scope) {
    writer.Begin(device, &scope);
}

int ModelGroup_NodeAt(gx::ModelGroup& group, int model, int index) {
    return int(group.NodeAt(gx::ModelId(u32(model)), u32(index)).Value());
}

void ModelList_AddNodeListener(gx::ModelList& list, Scope& scope, LuaStackSlot listener) {
    list.AddNodeListener(scope, listener);
}

void ModelList_AddMeshListener(gx::ModelList& list, Scope& scope, LuaStackSlot listener) {
    list.AddMeshListener(scope, listener);
}

// Returns a table that maps each added id to its asset, so a script looks assets up by id and not
// by their place in the input.
int ModelList_AddAssets(lua_State* L) {
    LuaCheckArgCount(L, 2);
    LuaArgCursor cursor{L, nullptr, 1, 0};
    gx::ModelList& list = FetchLuaReference<gx::ModelList&>(cursor);
    rde::vector<gx::ModelList::Added> added;
    {
        // Freed before the table is made, also when a reader raises.
        ArrayData<gx::ModelAsset*> assets;
        FetchLuaArrayData(L, 2, assets);
        // The results go into a vector declared outside the block, since the asset array is gone
        // when the block ends.
        added = list.AddAssets(static_cast<ArrayData<gx::ModelAsset*>&&>(assets));
    }
    const int stackSize = lua_gettop(L);
    // The size goes to the hash part, as the keys are ids and need not run from 1.
    lua_createtable(L, 0, int(added.size()));
    for (const gx::ModelList::Added& a : added) {
        // Entries without an asset get no key, so the table can hold fewer entries than the input.
        if (!a.asset) continue;
        lua_pushnumber(L, lua_Number(a.id));
        LuaPushPointer(L, a.asset);
        // Takes the key and value off the stack, which leaves the table on top for the next round
        // and finally as the one result.
        lua_settable(L, -3);
    }
    tqAssertMsg(stackSize + 1 == lua_gettop(L), "stackSize+1 == stackSize2");
    return 1;
}

}  // namespace gx_lua
}  // namespace tavik
