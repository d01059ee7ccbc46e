// The graphics types' one declaration each, in the order scripts get them.
#include "tavik/gx/gx_lua.h"

using tavik::gx_lua::LuaSelfOrNil;

// clang-format off
tqREFLECT_NAMED(tavik::gx::StateGroupWriter,
                tqLUA_METHOD("Begin", &LuaSelfOrNil<&tavik::gx_lua::StateGroupWriter_Begin>), tqMETHOD(End),
                bind::RefuseCopy(), bind::LuaStrictSelf(), bind::LuaExposed());
tqREFLECT_NAMED(tavik::gx::ShaderPackAsset, tqMETHOD(Reflect), bind::Opaque(), bind::NotConstructible(),
                bind::LuaStrictSelf(), bind::LuaExposed());
tqREFLECT_NAMED(tavik::gx::ShaderPackInfo,
                tqLUA_METHOD("GraphicsTechniqueIndex",
                             &LuaSelfOrNil<&tavik::gx_lua::ShaderPackInfo_GraphicsTechniqueIndex>),
                tqLUA_METHOD("GraphicsTechniques", &LuaSelfOrNil<&tavik::gx_lua::ShaderPackInfo_GraphicsTechniques>),
                bind::Opaque(), bind::NotConstructible(), bind::LuaStrictSelf(), bind::LuaExposed());
tqREFLECT_NAMED(tavik::ModelFactory, tqMETHOD(Load), bind::NotConstructible(), bind::LuaStrictSelf(), bind::LuaExposed());
tqREFLECT_NAMED(tavik::gx::MdlNode, tqLUA_METHOD("World", &LuaSelfOrNil<&tavik::gx_lua::ModelNode_World>),
                tqMETHOD(Name), bind::NotConstructible(), bind::LuaStrictSelf(), bind::LuaExposed());
tqREFLECT_NAMED(tavik::gx::MdlSubmesh,
                tqLUA_METHOD("MaterialIndex", &LuaSelfOrNil<&tavik::gx_lua::SubMesh_MaterialIndex>),
                tqMETHOD(Name), bind::NotConstructible(), bind::LuaStrictSelf(), bind::LuaExposed());
tqREFLECT_NAMED(tavik::gx::ModelAsset, tqLUA_METHOD("Nodes", &tavik::ModelAsset_Nodes), tqMETHOD(MaterialName),
                tqMETHOD(MaterialStateGroup), tqMETHOD(MaterialShaderAsset), tqMETHOD(MaterialShaderTechnique),
                bind::Opaque(), bind::NotConstructible(), bind::LuaStrictSelf(), bind::LuaExposed());
tqREFLECT_NAMED(tavik::gx::ModelList,
                tqLUA_METHOD("AddNodeListener", &tavik::LuaFnCallWrapper<&tavik::gx_lua::ModelList_AddNodeListener>),
                tqLUA_METHOD("AddMeshListener", &tavik::LuaFnCallWrapper<&tavik::gx_lua::ModelList_AddMeshListener>),
                tqLUA_METHOD("AddAssets", &tavik::gx_lua::ModelList_AddAssets),
                bind::RefuseDefault(), bind::LuaStrictSelf(), bind::LuaExposed());
tqREFLECT_NAMED(tavik::Mat4, tqLUA_METHOD("GetPosition", &tavik::Mat4_GetPosition),
                tqLUA_METHOD("GetHeight", &tavik::LuaFnCallWrapper<&tavik::Mat4_GetHeight>),
                tqLUA_METHOD("GetColumn", &tavik::LuaFnCallWrapper<&tavik::Mat4_GetColumn>), bind::LuaStrictSelf(), bind::LuaExposed());
// clang-format on

namespace tavik {

namespace {
const bind::TypeBinding* const kGxLuaTypes[] = {
    &LuaTypeOf<gx::StateGroupWriter>(),
    &LuaTypeOf<gx::ShaderPackAsset>(),
    &LuaTypeOf<gx::ShaderPackInfo>(),
    &LuaTypeOf<ModelFactory>(),
    &LuaTypeOf<gx::MdlNode>(),
    &LuaTypeOf<gx::MdlSubmesh>(),
    &LuaTypeOf<gx::ModelAsset>(),
    &LuaTypeOf<gx::ModelList>(),
    &LuaTypeOf<Mat4>(),
};
}  // namespace

ArrayView<const bind::TypeBinding* const> GxLuaTypes() { return {kGxLuaTypes, u32(std::size(kGxLuaTypes))}; }

void RegisterGxLuaTypes(lua_State* L) {
    for (const bind::TypeBinding* type : GxLuaTypes()) RegisterType(L, *type);
}

}  // namespace tavik
