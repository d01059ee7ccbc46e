#pragma once
// The script records of the float vectors: "Vec3" and "Vec4". Scripts see one
// member, "elements" (the components as one array), build vectors with
// GcNew.Vec3(x, y, z) ("Create"), Scope.Vec3(scope) (zero) and the clones,
// and copy array tables in with SetMembers.Vec3(v, {x, y, z}). Vec4 also
// has Lerp.
#include "tavik/core/bind.h"
#include "tavik/core/math/vec.h"

struct lua_State;

namespace tavik {
// Vec4.Lerp(a, b, t) or a:Lerp(b, t): a new Vec4, t b + (1 - t) a per
// component. a and b may be Vec4 objects or array tables.
int Vec4_Lerp(lua_State* L);
}  // namespace tavik

// clang-format off
tqREFLECT_NAMED(tavik::TVec3<float>,
                ::tavik::bind::FieldItem<Self, Self>{nullptr, "elements", 0, ::tavik::bind::DataFormatNone()},
                tqNAMED_CONSTRUCTOR("Create", float, float, float), bind::ScriptName("Vec3"),
                bind::LuaExposedWithTable());
tqREFLECT_NAMED(tavik::TVec4<float>,
                ::tavik::bind::FieldItem<Self, Self>{nullptr, "elements", 0, ::tavik::bind::DataFormatNone()},
                tqLUA_METHOD("Lerp", &::tavik::Vec4_Lerp), tqNAMED_CONSTRUCTOR("Create", float, float, float, float),
                bind::ScriptName("Vec4"), bind::LuaExposedWithTable());
// clang-format on
