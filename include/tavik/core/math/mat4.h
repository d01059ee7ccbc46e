#pragma once
// 4x4 matrices of row vectors: v * M = v.x row0 + v.y row1 + v.z row2 + v.w row3,
// the translation is row 3.
#include "tavik/core/math/vec.h"

namespace tavik {

struct Mat4 {
    TVec4<float> rows[4];

    // All sixteen floats 0.
    constexpr Mat4() = default;
    constexpr Mat4(const TVec4<float>& r0, const TVec4<float>& r1, const TVec4<float>& r2, const TVec4<float>& r3)
        : rows{r0, r1, r2, r3} {}

    TVec4<float>& operator[](u32 i) {
        if (!tqVerifyMsg(i < 4, "i < N")) i = 3;
        return rows[i];
    }
    const TVec4<float>& operator[](u32 i) const { return const_cast<Mat4&>(*this)[i]; }

    // The rotation of q (need not be unit) such that v * M rotates v by q.
    static Mat4 FromQuat(const TVec4<float>& q);
};

Mat4 Mat4Identity();
Mat4 Mat4Translation(const TVec4<float>& t);
Mat4 Mat4Translation(const TVec3<float>& t);
Mat4 Mat4Scale(const TVec3<float>& s);
Mat4 Mat4RotationX(float angle);
Mat4 Mat4RotationY(float angle);
Mat4 Mat4RotationAxis(const TVec3<float>& unitAxis, float angle);
Mat4 Transpose(const Mat4& m);

// v * M.
TVec4<float> TransformVec4(const Mat4& m, const TVec4<float>& v);
inline void TransformVec4(const Mat4& m, TVec4<float>& out, const TVec4<float>& v) { out = TransformVec4(m, v); }

// The transform that applies b first and a second (the rows of b transformed by a).
Mat4 MulMat4(const Mat4& a, const Mat4& b);

// Inverse of a rotation plus translation.
Mat4 InverseRigid(const Mat4& m);
// General inverse by cofactors; a singular matrix gives the zero matrix.
Mat4 InverseMat4(const Mat4& m);

// Rows 0-2: an orthonormal basis whose z axis looks from eye to target
// ((0, 0, 1) when they coincide) and whose x axis is level with the world up
// axis (0, 1, 0); row 3 is the eye.
Mat4 LookAtMatrix(const TVec4<float>& eye, const TVec4<float>& target);

// Left-handed perspective projection of row vectors: vertical field of view
// fovY (radians), depth 0 at near and 1 at far, w = view-space z.
Mat4 Mat4PerspectiveFov(float fovY, float aspect, float nearZ, float farZ);

}  // namespace tavik
