#pragma once
// Quaternions are TVec4<float> in the order x, y, z, w.
#include "tavik/core/math/mat4.h"

namespace tavik {

// Shortest-arc interpolation; a is returned unchanged when a and b are
// (almost) the same rotation.
TVec4<float> Slerp(const TVec4<float>& a, const TVec4<float>& b, float t);

// Hamilton product a x b: the rotation b first, then a.
TVec4<float> QuatMul(const TVec4<float>& a, const TVec4<float>& b);
inline TVec4<float> QuatConjugate(const TVec4<float>& q) { return {-q.x, -q.y, -q.z, q.w}; }

// The column-vector rotation rows of q (need not be unit); w of each row 0.
void QuatToMatrix3(const TVec4<float>& q, TVec4<float> (&rows)[3]);

struct Quat {
    // The rotation part of m (rows 0-2) as a unit quaternion.
    static TVec4<float> FromMat4(const Mat4& m);
};
inline TVec4<float> QuatFromMatrix(const Mat4& m) { return Quat::FromMat4(m); }

// "Smallest three" in 32 bits: three 10-bit fields and the index of the
// dropped largest component in bits 30-31. Input need not be unit.
u32 CompressQuaternion(const TVec4<float>& q);
// Any word decodes to a finite unit quaternion (words arrive from replays
// and peers).
TVec4<float> DecompressQuaternion(u32 packed);

}  // namespace tavik
