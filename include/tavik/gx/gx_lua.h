#pragma once
// The graphics types as scripts see them: their printable names, their
// reflection declarations (what scripts may call and build) and the
// hand-written Lua entries of the few methods that are not plain calls.
// RegisterGxLuaTypes publishes them to a Lua state, in a fixed order, after
// the game's own types and before any script runs.
//
// Threads: every entry runs on the thread that runs the Lua state.
#include "tavik/core/array.h"
#include "tavik/core/asset_name.h"
#include "tavik/core/blob/asset_scope.h"
#include "tavik/core/math/mat4.h"
#include "tavik/gx/dma_context.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/gx/gx_lua_types.h"
#include "tavik/gx/model_asset.h"
#include "tavik/gx/model_factory.h"
#include "tavik/gx/model_group.h"
#include "tavik/gx/model_list.h"
#include "tavik/gx/shader_pack.h"
#include "tavik/gx/state_group.h"
#include "tavik/lua/lua_glue.h"
#include "tavik/rendering/clipping_planes.h"
#include "tavik/rendering/constant_buffer.h"
#include "tavik/rendering/material.h"
#include "tavik/rendering/material_change_list.h"

// The bound types (declared with tqREFLECT_NAMED beside RegisterGxLuaTypes).
// Model nodes and submeshes are the model's own records under their script
// names.
tqTYPE_NAME(tavik::MaterialChangeList, "class tavik::MaterialChangeList");
tqTYPE_NAME(tavik::Material, "class tavik::Material");
tqTYPE_NAME(tavik::ConstantBuffer, "class tavik::ConstantBuffer");
tqTYPE_NAME(tavik::CB_ClippingPlanes, "struct tavik::CB_ClippingPlanes");
tqTYPE_NAME(tavik::gx::StateGroupWriter, "class tavik::StateGroupWriter");
tqTYPE_NAME(tavik::gx::ShaderPackAsset, "class tavik::ShaderPackAsset");
tqTYPE_NAME(tavik::gx::ShaderPackInfo, "class tavik::ShaderPackInfo");
tqTYPE_NAME(tavik::gx::MdlNode, "struct tavik::ModelNode");
tqTYPE_NAME(tavik::gx::MdlSubmesh, "struct tavik::SubMesh");
tqTYPE_NAME(tavik::gx::ModelAsset, "class tavik::ModelAsset");
tqTYPE_NAME(tavik::gx::ModelList, "class tavik::ModelList");
tqTYPE_NAME(tavik::gx::ModelGroup, "class tavik::ModelGroup");
tqTYPE_NAME(tavik::Mat4, "struct tavik::Mat4");

// The dissolve constants are read by game code too (the vehicle scripts'
// "GetDisintegrate"), so their record is declared where both see it: only
// the tuning floats are script-visible.
// clang-format off
tqREFLECT_NAMED(tavik::CB_ClippingPlanes, tqFIELD(disintegrate_end), tqFIELD(disintegrate_grid),
                tqFIELD(disintegrate_normal_detail), tqFIELD(disintegrate_speedA), tqFIELD(disintegrate_speedB),
                tqFIELD(disintegrate_speedC), tqFIELD(disintegrate_noise), tqFIELD(cameraDistance),
                bind::LuaExposedWithTable());
// clang-format on

// Types that only pass through scripts, and the reference arguments.
tqTYPE_NAME(tavik::gx::GpuDevice, "class tavik::GpuDevice");
tqTYPE_NAME(tavik::gx::GpuContext, "class tavik::GpuContext");
tqTYPE_NAME(tavik::AssetScope, "class tavik::AssetScope");
tqTYPE_NAME(tavik::gx::StateGroup, "struct tavik::StateGroup");
tqTYPE_NAME(tavik::gx::Technique, "class tavik::Technique");
tqTYPE_NAME(tavik::gx::CBuffer, "class tavik::CBuffer");
tqTYPE_NAME(tavik::gx::CB_Object, "struct tavik::CB_Object");
tqTYPE_NAME((tavik::ArrayData<tavik::gx::ModelAsset*>), "struct tavik::ArrayData<class tavik::ModelAsset *,0> ");
tqTYPE_NAME((tavik::ArrayView<const unsigned char>), "struct tavik::ArrayView<unsigned char const > ");
// Scripts know the id by the name it had when its base was 0.
tqTYPE_NAME(tavik::ConstantBufferId, "struct tavik::PrimitiveWrap<unsigned short,struct tavik::tag_ConstantBufferId,0> ");

namespace tavik {

// A text argument that must be given: nil raises "Expected string" (the
// native lookups do not take a null name).
struct LuaRequiredText {
    const char* text;
};

template <>
inline void FetchLuaValue<LuaRequiredText>(lua_State* L, int index, int luaType, LuaRequiredText& out, Scope*,
                                           LuaErrorSink sink) {
    out.text = internal::FetchString(L, index, luaType, sink);
    if (!out.text) luaL_argerror(L, index, lua_texts::kExpectedString);
}
template <>
inline constexpr bool kLuaValue<LuaRequiredText> = true;

// A number, cut to 16 bits.
template <>
inline void FetchLuaValue<ConstantBufferId>(lua_State* L, int index, int luaType, ConstantBufferId& out, Scope*,
                                            LuaErrorSink sink) {
    if (luaType != LUA_TNUMBER)
        LuaArgTypeError(L, index, TypeName<ConstantBufferId>::Get(), lua_typename(L, luaType), sink);
    out = ConstantBufferId(u16(u64(lua_tointeger(L, index))));
}
template <>
inline constexpr bool kLuaValue<ConstantBufferId> = true;

// Initial data: a userdata holding a view, copied; a null view raises
// "NULL reference!".
template <>
void FetchLuaValue<ArrayView<const u8>>(lua_State* L, int index, int luaType, ArrayView<const u8>& out, Scope*,
                                        LuaErrorSink sink);
template <>
inline constexpr bool kLuaValue<ArrayView<const u8>> = true;

// The array of "AddAssets": a table (element 0 first when the table has
// one, then 1 to its length; nil gives a null entry) or a userdata holding
// such an array, which is copied. A null array raises "NULL reference!".
void FetchLuaArrayData(lua_State* L, int index, ArrayData<gx::ModelAsset*>& out);

// The accessors behind the Mat4 methods: after a report, zeros without a
// matrix or for a column outside 0 to 3.
TVec4<float> Mat4_GetColumn(const Mat4* self, int column);
float Mat4_GetHeight(const Mat4* self);
int Mat4_GetPosition(lua_State* L);
// A generic-for iterator over the nodes of a model: (index from 0, node).
int ModelAsset_Nodes(lua_State* L);

namespace gx_lua {
// Entries of a free function F(self, arguments...) whose self is read by
// the pointer reader: a nil self gives nil and leaves the function uncalled.
template <auto F>
int LuaSelfOrNil(lua_State* L);

Mat4 ModelNode_World(const gx::MdlNode& node);
int SubMesh_MaterialIndex(const gx::MdlSubmesh& submesh);
s32 ShaderPackInfo_GraphicsTechniqueIndex(const gx::ShaderPackInfo& info, LuaRequiredText name);
// Nil past the pack's techniques.
const gx::Technique* ShaderPackInfo_GraphicsTechniques(const gx::ShaderPackInfo& info, u32 index);
void StateGroupWriter_Begin(gx::StateGroupWriter& writer, gx::GpuDevice& device, Scope& scope);
int ModelGroup_NodeAt(gx::ModelGroup& group, int model, int index);
// A bound method M whose third argument is a name the native lookup needs:
// nil raises "Expected string" rather than reaching it as null.
template <auto M>
int LuaCallWithName(lua_State* L) {
    LuaCheckArgCount(L, 3);
    if (lua_type(L, 3) == LUA_TNIL) luaL_argerror(L, 3, lua_texts::kExpectedString);
    using Self = std::remove_const_t<typename internal::Signature<decltype(M)>::Class>;
    return LuaCallWrapper<M, Self, true>(L);
}
void ModelList_AddNodeListener(gx::ModelList& list, Scope& scope, LuaStackSlot listener);
void ModelList_AddMeshListener(gx::ModelList& list, Scope& scope, LuaStackSlot listener);
int ModelList_AddAssets(lua_State* L);
}  // namespace gx_lua

namespace gx_lua {
template <class F>
struct SelfCall;
template <class R, class Self, class... A>
struct SelfCall<R (*)(Self&, A...)> {
    using T = std::remove_const_t<Self>;
    using Result = R;
    using Args = std::tuple<A...>;
    static constexpr int kCount = 1 + int(sizeof...(A));
};

template <auto F>
int LuaSelfOrNil(lua_State* L) {
    using S = SelfCall<decltype(F)>;
    using R = typename S::Result;
    LuaCheckArgCount(L, S::kCount);
    typename S::T* self = FetchLuaPointer<typename S::T>(L, 1, lua_type(L, 1));
    internal::CallScratch<typename S::Args> scratch;
    LuaArgCursor cursor{L, scratch.Get(), 2, 0};
    return [&]<class... A>(std::tuple<A...>*) {
        std::tuple<decltype(FetchLuaArgument<A>(cursor))...> args{FetchLuaArgument<A>(cursor)...};
        if (!self) {
            lua_pushnil(L);
            return 1;
        }
        auto call = [self](auto&&... a) -> R { return F(*self, std::forward<decltype(a)>(a)...); };
        if constexpr (std::is_void_v<R>) {
            std::apply(call, args);
            return 0;
        } else {
            LuaPushResult<R>(L, std::apply(call, args));
            return 1;
        }
    }(static_cast<typename S::Args*>(nullptr));
}
}  // namespace gx_lua

}  // namespace tavik

// In the header: game records that hold or take a matrix name it as a member.
// clang-format off
tqREFLECT_NAMED(tavik::Mat4, tqLUA_METHOD("GetPosition", &tavik::Mat4_GetPosition),
                tqLUA_METHOD("GetHeight", &tavik::LuaFnCallWrapper<&tavik::Mat4_GetHeight>),
                tqLUA_METHOD("GetColumn", &tavik::LuaFnCallWrapper<&tavik::Mat4_GetColumn>), bind::LuaStrictSelf(), bind::LuaExposed());
// clang-format on
