#pragma once
// Small vector and matrix helpers of the vehicle model. Matrices are
// row-major for row vectors: rows 0-2 are the images of the local x, y and z
// axes, row 3 the translation; a point maps to p * M, and "A then B" is A * B.
#include <algorithm>
#include <cmath>

#include "tavik/core/types.h"

namespace tavik {

struct VdVec3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;

    float& operator[](s32 i) { return (&x)[i]; }
    float operator[](s32 i) const { return (&x)[i]; }
};
static_assert(sizeof(VdVec3) == 12);

inline VdVec3 operator+(VdVec3 a, VdVec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline VdVec3 operator-(VdVec3 a, VdVec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline VdVec3 operator-(VdVec3 a) { return {-a.x, -a.y, -a.z}; }
inline VdVec3 operator*(VdVec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline VdVec3 operator*(float s, VdVec3 a) { return {a.x * s, a.y * s, a.z * s}; }
inline VdVec3& operator+=(VdVec3& a, VdVec3 b) { return a = a + b; }
inline VdVec3& operator-=(VdVec3& a, VdVec3 b) { return a = a - b; }
inline float Dot(VdVec3 a, VdVec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline VdVec3 Cross(VdVec3 a, VdVec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float Length(VdVec3 a) { return std::sqrt(Dot(a, a)); }
inline bool IsFinite(VdVec3 a) { return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z); }
inline bool HasNaN(VdVec3 a) { return std::isnan(a.x) || std::isnan(a.y) || std::isnan(a.z); }

// -1 for negative values, else +1 (zero counts as positive).
inline float Sign(float v) { return v < 0.0f ? -1.0f : 1.0f; }

// `value` moved toward `target` by at most `maxStep`.
inline float MoveToward(float value, float target, float maxStep) {
    return value + std::clamp(target - value, -maxStep, maxStep);
}

struct VdMat4 {
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

    VdVec3 Row(s32 i) const { return {m[i][0], m[i][1], m[i][2]}; }
    void SetRow(s32 i, VdVec3 v) {
        m[i][0] = v.x;
        m[i][1] = v.y;
        m[i][2] = v.z;
    }
    VdVec3 Translation() const { return Row(3); }
};
static_assert(sizeof(VdMat4) == 64);

// p * M with the translation; TransformDirection leaves it out.
inline VdVec3 TransformPoint(VdVec3 p, const VdMat4& t) {
    return t.Row(0) * p.x + t.Row(1) * p.y + t.Row(2) * p.z + t.Row(3);
}
inline VdVec3 TransformDirection(VdVec3 d, const VdMat4& t) { return t.Row(0) * d.x + t.Row(1) * d.y + t.Row(2) * d.z; }

// Inline: the wheels' frames and sub-steps call these many times a tick.
inline void Multiply4x4(const VdMat4& a, const VdMat4& b, VdMat4* out) {
    VdMat4 r;
    for (s32 i = 0; i < 4; ++i)
        for (s32 j = 0; j < 4; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    *out = r;
}

// Divides by the length when it exceeds 1e-5; shorter vectors stay as they are.
inline VdVec3 NormalizeOrKeep(VdVec3 v) {
    const float length = Length(v);
    return length > 1e-5f ? v * (1.0f / length) : v;
}

// transform = R(angle about axis) * transform; an axis shorter than 1e-5
// counts as zero.
inline void RotationAboutAxis(float angle, VdVec3 axis, VdMat4* transform) {
    const float length = Length(axis);
    const VdVec3 a = length < 1e-5f ? VdVec3{} : axis * (1.0f / length);
    const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
    VdMat4 r;
    r.m[0][0] = c + t * a.x * a.x;
    r.m[0][1] = t * a.x * a.y + s * a.z;
    r.m[0][2] = t * a.x * a.z - s * a.y;
    r.m[1][0] = t * a.x * a.y - s * a.z;
    r.m[1][1] = c + t * a.y * a.y;
    r.m[1][2] = t * a.y * a.z + s * a.x;
    r.m[2][0] = t * a.x * a.z + s * a.y;
    r.m[2][1] = t * a.y * a.z - s * a.x;
    r.m[2][2] = c + t * a.z * a.z;
    VdMat4 result;
    Multiply4x4(r, *transform, &result);
    *transform = result;
}

VdMat4 InvertRigid(const VdMat4& t);
// The upper-left 3x3 blocks only; the rest of out becomes identity.
void Multiply3x3(const VdMat4& a, const VdMat4& b, VdMat4* out);
bool IsFinite(const VdMat4& t);

}  // namespace tavik
