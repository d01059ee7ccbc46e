/*
 * Inverts rotation-plus-translation matrices, multiplies their rotation blocks and tests matrices
 * for NaN or infinity.
 */
#include "vehicle/model/vd_math.h"

namespace tavik {

// Transposing undoes the 3x3 block only while its rows are orthonormal: a scale of 2 would come
// back as 2, not 0.5.
VdMat4 InvertRigid(const VdMat4& t) {
    VdMat4 inverse;
    for (s32 i = 0; i < 3; ++i)
        for (s32 j = 0; j < 3; ++j) inverse.m[i][j] = t.m[j][i];
    const VdVec3 p = t.Translation();
    // Row vectors: the inverse translation is -(p * R^T).
    inverse.SetRow(3, -(inverse.Row(0) * p.x + inverse.Row(1) * p.y + inverse.Row(2) * p.z));
    inverse.m[3][3] = 1.0f;
    return inverse;
}

void Multiply3x3(const VdMat4& a, const VdMat4& b, VdMat4* out) {
    // Built in a local, so out may be the same matrix as a or b.
    VdMat4 r;
    for (s32 i = 0; i < 3; ++i)
        for (s32 j = 0; j < 3; ++j) r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    *out = r;
}

bool IsFinite(const VdMat4& t) {
    for (const auto& row : t.m)
        for (float v : row)
            if (!std::isfinite(v)) return false;
    return true;
}

}  // namespace tavik
