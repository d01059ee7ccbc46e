#include "tavik/lua/lua_vectors.h"

#include "tavik/lua/bindlua.h"

namespace tavik {

namespace internal {
void LuaExpectedTableError(lua_State* L, int index, LuaErrorSink sink) {
    if (!sink) LuaArgError(L, index, lua_texts::kExpectedTable);
    RaiseLuaError(L, sink, lua_texts::kExpectedTable);
}

void LuaNullObjectError(lua_State* L, int index, LuaErrorSink sink) {
    if (!sink) LuaArgError(L, index, lua_texts::kNullSelf);
    RaiseLuaError(L, sink, lua_texts::kNullSelf);
}
}  // namespace internal

int Vec4_Lerp(lua_State* L) {
    LuaCheckArgCount(L, 3, "tavik::LuaFnCallWrapper");
    TVec4<float> a, b;
    internal::FetchLuaVector(L, 1, lua_type(L, 1), a, nullptr);
    internal::FetchLuaVector(L, 2, lua_type(L, 2), b, nullptr);
    float t = 0.0f;
    FetchLuaValue<float>(L, 3, lua_type(L, 3), t, nullptr, nullptr);
    const float s = 1.0f - t;
    new (LuaNewBox<TVec4<float>>(L)) TVec4<float>(t * b.x + s * a.x, t * b.y + s * a.y, t * b.z + s * a.z,
                                                  t * b.w + s * a.w);
    return 1;
}

}  // namespace tavik

tqREGISTER_TYPE(tavik::TVec3<float>);
tqREGISTER_TYPE(tavik::TVec4<float>);
