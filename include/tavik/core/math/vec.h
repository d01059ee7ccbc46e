#pragma once
// Float vectors. Vectors are rows multiplied by matrices on the right; angles
// are radians; planes are (nx, ny, nz, d) with n.p + d = 0; spheres are
// (centre, radius). A point or direction often travels in a TVec4 whose w is
// ignored.
#include <bit>
#include <cmath>

#include "tavik/core/assert.h"
#include "tavik/core/types.h"

namespace tavik {

template <class T>
struct TVec3 {
    T x{}, y{}, z{};

    constexpr TVec3() = default;
    constexpr TVec3(T x_, T y_, T z_) : x(x_), y(y_), z(z_) {}

    // An index out of range reads the last component after the report.
    T& operator[](u32 i) {
        if (!tqVerifyMsg(i < 3, "i < N")) i = 2;
        return i == 0 ? x : i == 1 ? y : z;
    }
    const T& operator[](u32 i) const { return const_cast<TVec3&>(*this)[i]; }
};

template <class T>
struct alignas(16) TVec4 {
    T x{}, y{}, z{}, w{};

    constexpr TVec4() = default;
    constexpr TVec4(T x_, T y_, T z_, T w_) : x(x_), y(y_), z(z_), w(w_) {}

    T& operator[](u32 i) {
        if (!tqVerifyMsg(i < 4, "i < N")) i = 3;
        return i == 0 ? x : i == 1 ? y : i == 2 ? z : w;
    }
    const T& operator[](u32 i) const { return const_cast<TVec4&>(*this)[i]; }
};
static_assert(sizeof(TVec4<float>) == 16 && alignof(TVec4<float>) == 16);
static_assert(sizeof(TVec3<float>) == 12);

inline constexpr float DegToRad(float degrees) {
    return static_cast<float>(static_cast<double>(degrees) * 0.017453292519943295);
}

inline constexpr float Max(float a, float b) { return a > b ? a : b; }

// --- TVec4 -------------------------------------------------------------------

inline constexpr TVec4<float> TVec4FromVec3(const TVec3<float>& v, float w) { return {v.x, v.y, v.z, w}; }
inline constexpr TVec3<float> Vec3FromVec4(const TVec4<float>& v) { return {v.x, v.y, v.z}; }

inline constexpr TVec4<float> Vec4Add(const TVec4<float>& a, const TVec4<float>& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}
inline constexpr TVec4<float> Vec4Sub(const TVec4<float>& a, const TVec4<float>& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}
inline constexpr TVec4<float> Vec4Scale(const TVec4<float>& v, float s) { return {v.x * s, v.y * s, v.z * s, v.w * s}; }

// The functions below use x, y and z only.
inline constexpr float Dot(const TVec4<float>& a, const TVec4<float>& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline constexpr TVec4<float> Cross(const TVec4<float>& a, const TVec4<float>& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}
inline constexpr float LengthSquared(const TVec4<float>& v) { return Dot(v, v); }
inline float Length(const TVec4<float>& v) { return std::sqrt(LengthSquared(v)); }
// w is kept. A zero vector gives non-finite values: use NormalizeOr.
inline TVec4<float> Normalize(const TVec4<float>& v) {
    const float len = Length(v);
    return {v.x / len, v.y / len, v.z / len, v.w};
}
inline TVec4<float> NormalizeOr(const TVec4<float>& v, const TVec4<float>& fallback) {
    return Length(v) != 0.0f ? Normalize(v) : fallback;
}

// --- TVec3 -------------------------------------------------------------------

inline constexpr TVec3<float> Vec3Add(const TVec3<float>& a, const TVec3<float>& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline constexpr TVec3<float> Vec3Sub(const TVec3<float>& a, const TVec3<float>& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline constexpr TVec3<float> Vec3Mul(const TVec3<float>& a, const TVec3<float>& b) {
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}
inline constexpr TVec3<float> Vec3Scale(const TVec3<float>& v, float s) { return {v.x * s, v.y * s, v.z * s}; }
inline constexpr float Dot(const TVec3<float>& a, const TVec3<float>& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline constexpr TVec3<float> Cross(const TVec3<float>& a, const TVec3<float>& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline constexpr float LengthSquared(const TVec3<float>& v) { return Dot(v, v); }
inline float Length(const TVec3<float>& v) { return std::sqrt(LengthSquared(v)); }
inline constexpr TVec3<float> Lerp(const TVec3<float>& a, const TVec3<float>& b, float t) {
    return {(1.0f - t) * a.x + t * b.x, (1.0f - t) * a.y + t * b.y, (1.0f - t) * a.z + t * b.z};
}
inline TVec3<float> Normalize(const TVec3<float>& v) {
    const float len = Length(v);
    return {v.x / len, v.y / len, v.z / len};
}
inline TVec3<float> NormalizeOr(const TVec3<float>& v, const TVec3<float>& fallback) {
    return Length(v) != 0.0f ? Normalize(v) : fallback;
}

// --- Damping -----------------------------------------------------------------

// Moves current towards target by the factor 2^-rate; when that does not move
// the value (rate 0, or a step below float precision) the target is returned.
inline float DampTowards(float current, float target, float rate) {
    float e = std::exp2(-rate);
    e = e < 0.0f ? 0.0f : e > 1.0f ? 1.0f : e;
    const float r = (1.0f - e) * target + e * current;
    return r != current ? r : target;
}
inline TVec4<float> DampTowards(const TVec4<float>& current, const TVec4<float>& target, float rate) {
    float e = std::exp2(-rate);
    e = e < 0.0f ? 0.0f : e > 1.0f ? 1.0f : e;
    const TVec4<float> r = Vec4Add(Vec4Scale(target, 1.0f - e), Vec4Scale(current, e));
    const bool same = r.x == current.x && r.y == current.y && r.z == current.z && r.w == current.w;
    return same ? target : r;
}

// --- Scalar helpers ------------------------------------------------------------

// The sign bit cleared: -0 gives +0, a NaN keeps its payload.
inline constexpr float Abs(float x) { return std::bit_cast<float>(std::bit_cast<u32>(x) & 0x7FFFFFFFu); }
// (1 - t) a + b t in that order, so t = 1 gives b exactly; t is not clamped.
inline constexpr float Lerp(float a, float b, float t) {
    const float u = 1.0f - t;
    const float ua = u * a;
    const float bt = b * t;
    return ua + bt;
}
// x, y and z only, summed left to right.
inline constexpr float Dot3D(const TVec4<float>& a, const TVec4<float>& b) { return Dot(a, b); }

}  // namespace tavik
