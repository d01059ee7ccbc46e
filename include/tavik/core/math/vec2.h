#pragma once
// Two floats, for screen positions and sizes. Its script record ("Vec2")
// sits with the type, so every unit that names the type sees the record and
// reads it as a float vector.
#include "tavik/core/bind.h"
#include "tavik/core/math/vec.h"

namespace tavik {

template <class T>
struct TVec2 {
    T x{}, y{};

    constexpr TVec2() = default;
    constexpr TVec2(T x_, T y_) : x(x_), y(y_) {}

    // An index out of range reads the last component after the report.
    T& operator[](u32 i) {
        if (!tqVerifyMsg(i < 2, "i < N")) i = 1;
        return i == 0 ? x : y;
    }
    const T& operator[](u32 i) const { return const_cast<TVec2&>(*this)[i]; }
};
static_assert(sizeof(TVec2<float>) == 8);

}  // namespace tavik

// "struct tavik::TVec2<float> "
template <class T>
struct tavik::TypeNameText<tavik::TVec2<T>> {
    static void Write(internal::NameWriter& w) {
        w.Open("struct tavik::TVec2");
        w.Type<T>();
        w.Close();
    }
};

namespace tavik::bind::internal {
template <>
inline constexpr u32 kFloatVectorSize<TVec2<float>> = 2;
}  // namespace tavik::bind::internal

tqREFLECT_NAMED(tavik::TVec2<float>,
                ::tavik::bind::FieldItem<Self, Self>{nullptr, "elements", 0, ::tavik::bind::DataFormatNone()},
                tqNAMED_CONSTRUCTOR("Create", float, float), bind::ScriptName("Vec2"),
                bind::LuaExposedWithTable());
