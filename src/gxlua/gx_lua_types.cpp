// The graphics types' one declaration each, in the order scripts get them.
#include "tavik/gx/gx_lua.h"

using tavik::gx_lua::LuaSelfOrNil;

// Lookups by name refuse a nil name.
template <>
struct tavik::lua_glue::MethodOverride<&tavik::Material::FindConstant> {
    // A specialisation must be declared before the first use that would instantiate the general
    // template, so this one stands ahead of Material's declaration. The tqMETHOD(FindConstant)
    // there still names the plain member.
    static constexpr bool kHas = true;
    static constexpr bind::LuaCFunction kEntry = &gx_lua::LuaCallWithName<&Material::FindConstant>;
};
template <>
struct tavik::lua_glue::MethodOverride<&tavik::Material::FindResource> {
    static constexpr bool kHas = true;
    static constexpr bind::LuaCFunction kEntry = &gx_lua::LuaCallWithName<&Material::FindResource>;
};

// clang-format off
tqREFLECT_NAMED(tavik::MaterialChangeList, ::tavik::bind::ConstructorItem<Self, u32, u32>{"uint, uint"},
                tqMETHOD(Clear), tqMETHOD(Reserve), tqMETHOD(Apply), tqMETHOD(SetFloat), tqMETHOD(SetFloat2),
                tqMETHOD(SetFloat3), bind::LuaStrictSelf(), bind::LuaExposed());
// Default construction and copying are refused, which leaves the constructor with four arguments.
// The string repeats its parameter types by hand, so change it together with the template
// arguments.
tqREFLECT_NAMED(tavik::Material,
                ::tavik::bind::ConstructorItem<Self, const char*, const gx::ShaderPackAsset&, const gx::Technique&,
                                               const gx::StateGroup*>{
                    "const char*, const ShaderPackAsset&, const Technique&, const StateGroup*"},
                tqMETHOD(Name), tqMETHOD(DisposeGraphics), tqMETHOD(FindConstant), tqMETHOD(FindResource),
                tqMETHOD(BeginEdit), tqMETHOD(SetFloat), tqMETHOD(SetFloat2), tqMETHOD(SetFloat3),
                tqMETHOD(SetFloat4), tqMETHOD(EndEdit), tqMETHOD(WriteState), bind::RefuseDefault(),
                bind::RefuseCopy(), bind::LuaStrictSelf(), bind::LuaExposed());
// Declares no methods: a script can construct one and hand it on. The string spells u8 as unsigned
// char.
tqREFLECT_NAMED(tavik::ConstantBuffer,
                ::tavik::bind::ConstructorItem<Self, gx::GpuDevice&, const gx::ShaderPackAsset&, const gx::CBuffer&,
                                               bool, ConstantBufferId, ArrayView<const u8>>{
                    "GpuDevice&, const ShaderPackAsset&, const CBuffer&, bool, ConstantBufferId, "
                    "ArrayView<const unsigned char>"},
                bind::RefuseDefault(), bind::RefuseCopy(), bind::LuaExposed());
// Begin goes through a free function that takes the scope by reference, while End is the member
// itself. No setter is listed, so state is filled in from C++. A script that calls Begin must also
// call End, or the writer's destructor asserts.
tqREFLECT_NAMED(tavik::gx::StateGroupWriter,
                tqLUA_METHOD("Begin", &LuaSelfOrNil<&tavik::gx_lua::StateGroupWriter_Begin>), tqMETHOD(End),
                bind::RefuseCopy(), bind::LuaStrictSelf(), bind::LuaExposed());
tqREFLECT_NAMED(tavik::gx::ShaderPackAsset, tqMETHOD(Reflect), bind::Opaque(), bind::NotConstructible(),
                bind::LuaStrictSelf(), bind::LuaExposed());
// Both entries are free functions instead of members: one requires a name, the other returns null
// for an index past the last graphics technique.
tqREFLECT_NAMED(tavik::gx::ShaderPackInfo,
                tqLUA_METHOD("GraphicsTechniqueIndex",
                             &LuaSelfOrNil<&tavik::gx_lua::ShaderPackInfo_GraphicsTechniqueIndex>),
                tqLUA_METHOD("GraphicsTechniques", &LuaSelfOrNil<&tavik::gx_lua::ShaderPackInfo_GraphicsTechniques>),
                bind::Opaque(), bind::NotConstructible(), bind::LuaStrictSelf(), bind::LuaExposed());
tqREFLECT_NAMED(tavik::ModelFactory, tqMETHOD(Load), bind::NotConstructible(), bind::LuaStrictSelf(), bind::LuaExposed());
// World returns the node's matrix by value, so a script that changes the result leaves the node as
// it was.
tqREFLECT_NAMED(tavik::gx::MdlNode, tqLUA_METHOD("World", &LuaSelfOrNil<&tavik::gx_lua::ModelNode_World>),
                tqMETHOD(Name), bind::NotConstructible(), bind::LuaStrictSelf(), bind::LuaExposed());
tqREFLECT_NAMED(tavik::gx::MdlSubmesh,
                tqLUA_METHOD("MaterialIndex", &LuaSelfOrNil<&tavik::gx_lua::SubMesh_MaterialIndex>),
                tqMETHOD(Name), bind::NotConstructible(), bind::LuaStrictSelf(), bind::LuaExposed());
// Nodes is a plain Lua C function without a call wrapper, because it checks its own arguments and
// pushes three results for the loop.
tqREFLECT_NAMED(tavik::gx::ModelAsset, tqLUA_METHOD("Nodes", &tavik::ModelAsset_Nodes), tqMETHOD(MaterialName),
                tqMETHOD(MaterialStateGroup), tqMETHOD(MaterialShaderAsset), tqMETHOD(MaterialShaderTechnique),
                bind::Opaque(), bind::NotConstructible(), bind::LuaStrictSelf(), bind::LuaExposed());
// The listener entries use the call wrapper, which hands them typed arguments. AddAssets works on
// the Lua stack itself, since it reads a table and builds another.
tqREFLECT_NAMED(tavik::gx::ModelList,
                tqLUA_METHOD("AddNodeListener", &tavik::LuaFnCallWrapper<&tavik::gx_lua::ModelList_AddNodeListener>),
                tqLUA_METHOD("AddMeshListener", &tavik::LuaFnCallWrapper<&tavik::gx_lua::ModelList_AddMeshListener>),
                tqLUA_METHOD("AddAssets", &tavik::gx_lua::ModelList_AddAssets),
                bind::RefuseDefault(), bind::LuaStrictSelf(), bind::LuaExposed());
tqREFLECT_NAMED(tavik::gx::ModelGroup,
                tqLUA_METHOD("NodeAt", &tavik::LuaFnCallWrapper<&tavik::gx_lua::ModelGroup_NodeAt>),
                bind::NotConstructible(), bind::LuaExposed());
// clang-format on

namespace tavik {

namespace {
// Registration follows this order. Each type here also has a tqREGISTER_TYPE line at the end of
// the file, so a new type needs both. CB_ClippingPlanes and Mat4 are listed although their
// tqREFLECT_NAMED declarations are not among those above.
const bind::TypeBinding* const kGxLuaTypes[] = {
    &LuaTypeOf<MaterialChangeList>(),
    &LuaTypeOf<Material>(),
    &LuaTypeOf<ConstantBuffer>(),
    &LuaTypeOf<CB_ClippingPlanes>(),
    &LuaTypeOf<gx::StateGroupWriter>(),
    &LuaTypeOf<gx::ShaderPackAsset>(),
    &LuaTypeOf<gx::ShaderPackInfo>(),
    &LuaTypeOf<ModelFactory>(),
    &LuaTypeOf<gx::MdlNode>(),
    &LuaTypeOf<gx::MdlSubmesh>(),
    &LuaTypeOf<gx::ModelAsset>(),
    &LuaTypeOf<gx::ModelList>(),
    &LuaTypeOf<gx::ModelGroup>(),
    &LuaTypeOf<Mat4>(),
};
}  // namespace

// The length comes from the array, so a new entry is counted without another edit. The view points
// at static data and stays valid while the program runs.
ArrayView<const bind::TypeBinding* const> GxLuaTypes() { return {kGxLuaTypes, u32(std::size(kGxLuaTypes))}; }

// Works on the given state alone, so every lua_State that should know these types needs its own
// call.
void RegisterGxLuaTypes(lua_State* L) {
    for (const bind::TypeBinding* type : GxLuaTypes()) RegisterType(L, *type);
}

}  // namespace tavik

// These lines name the same types as kGxLuaTypes but in a different order: CB_ClippingPlanes and
// Mat4 come first here, fourth and last there. RegisterGxLuaTypes follows the table, so moving a
// line here doesn't change its order.
tqREGISTER_TYPE(tavik::CB_ClippingPlanes);
tqREGISTER_TYPE(tavik::Mat4);
tqREGISTER_TYPE(tavik::MaterialChangeList);
tqREGISTER_TYPE(tavik::Material);
tqREGISTER_TYPE(tavik::ConstantBuffer);
tqREGISTER_TYPE(tavik::gx::StateGroupWriter);
tqREGISTER_TYPE(tavik::gx::ShaderPackAsset);
tqREGISTER_TYPE(tavik::gx::ShaderPackInfo);
tqREGISTER_TYPE(tavik::ModelFactory);
tqREGISTER_TYPE(tavik::gx::MdlNode);
tqREGISTER_TYPE(tavik::gx::MdlSubmesh);
tqREGISTER_TYPE(tavik::gx::ModelAsset);
tqREGISTER_TYPE(tavik::gx::ModelList);
tqREGISTER_TYPE(tavik::gx::ModelGroup);
