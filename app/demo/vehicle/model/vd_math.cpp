#include "vehicle/model/vd_math.h"

namespace tavik {

VdVec3 NormalizeOrKeep(VdVec3 v) {
    const float length = Length(v);
    return length > 1e-5f ? v * (1.0f / length) : v;
}

void RotationAboutAxis(float angle, VdVec3 axis, VdMat4* transform) {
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

void Multiply4x4(const VdMat4& a, const VdMat4& b, VdMat4* out) {
    VdMat4 r;
    for (s32 i = 0; i < 4; ++i)
        for (s32 j = 0; j < 4; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    *out = r;
}

void Multiply3x3(const VdMat4& a, const VdMat4& b, VdMat4* out) {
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
