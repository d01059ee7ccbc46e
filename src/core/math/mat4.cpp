/*
 * Builds and combines 4x4 matrices for row vectors: the vector stands on the left, so translation
 * sits in rows[3] and the first three rows are the images of the x, y and z axes. TransformVec4
 * sets this convention, MulMat4 is built on it, and the rotation, look-at and projection builders
 * lay out their rows to match. InverseRigid is the cheap inverse for rotation plus translation,
 * InverseMat4 the general one.
 */
#include "tavik/core/math/mat4.h"

namespace tavik {

using V4 = TVec4<float>;

Mat4 Mat4Identity() { return Mat4({1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}); }

Mat4 Mat4Translation(const V4& t) {
    Mat4 m = Mat4Identity();
    m.rows[3] = {t.x, t.y, t.z, 1.0f};
    return m;
}

Mat4 Mat4Translation(const TVec3<float>& t) { return Mat4Translation(TVec4FromVec3(t, 1.0f)); }

Mat4 Mat4Scale(const TVec3<float>& s) { return Mat4({s.x, 0, 0, 0}, {0, s.y, 0, 0}, {0, 0, s.z, 0}, {0, 0, 0, 1}); }

// A positive angle in radians turns +y towards +z: at 90 degrees row 1 becomes (0, 0, 1).
Mat4 Mat4RotationX(float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    return Mat4({1, 0, 0, 0}, {0, c, s, 0}, {0, -s, c, 0}, {0, 0, 0, 1});
}

Mat4 Mat4RotationY(float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    return Mat4({c, 0, -s, 0}, {0, 1, 0, 0}, {s, 0, c, 0}, {0, 0, 0, 1});
}

// Rodrigues' formula in row form. The axis must have unit length, or the result is no longer a
// rotation. With a = (1, 0, 0) it reduces to Mat4RotationX.
Mat4 Mat4RotationAxis(const TVec3<float>& a, float angle) {
    const float cs = std::cos(angle), sn = std::sin(angle), t = 1.0f - cs;
    const float x = a.x, y = a.y, z = a.z;
    return Mat4({x * x * t + cs, x * y * t + z * sn, x * z * t - y * sn, 0},
                {x * y * t - z * sn, y * y * t + cs, y * z * t + x * sn, 0},
                {x * z * t + y * sn, y * z * t - x * sn, z * z * t + cs, 0}, {0, 0, 0, 1});
}

Mat4 Transpose(const Mat4& m) {
    const V4* r = m.rows;
    return Mat4({r[0].x, r[1].x, r[2].x, r[3].x}, {r[0].y, r[1].y, r[2].y, r[3].y}, {r[0].z, r[1].z, r[2].z, r[3].z},
                {r[0].w, r[1].w, r[2].w, r[3].w});
}

V4 TransformVec4(const Mat4& m, const V4& v) {
    const V4* r = m.rows;
    return {v.x * r[0].x + v.y * r[1].x + v.z * r[2].x + v.w * r[3].x,
            v.x * r[0].y + v.y * r[1].y + v.z * r[2].y + v.w * r[3].y,
            v.x * r[0].z + v.y * r[1].z + v.z * r[2].z + v.w * r[3].z,
            v.x * r[0].w + v.y * r[1].w + v.z * r[2].w + v.w * r[3].w};
}

// Gives the product b * a, so the result applies b first and then a: MulMat4(translation, scale)
// scales a point and then moves it.
Mat4 MulMat4(const Mat4& a, const Mat4& b) {
    return Mat4(TransformVec4(a, b.rows[0]), TransformVec4(a, b.rows[1]), TransformVec4(a, b.rows[2]),
                TransformVec4(a, b.rows[3]));
}

// Holds only for rotation plus translation, where the transpose undoes the rotation; a scale of 2
// would stay 2 instead of becoming 0.5.
Mat4 InverseRigid(const Mat4& m) {
    Mat4 r = Transpose(m);
    r.rows[3] = {0, 0, 0, 1};
    // Transposing moved the translation into the w column, where it would disturb the result's w.
    for (int i = 0; i < 3; ++i) r.rows[i].w = 0.0f;
    const V4 t = TransformVec4(r, {m.rows[3].x, m.rows[3].y, m.rows[3].z, 0.0f});
    r.rows[3] = {-t.x, -t.y, -t.z, 1.0f};
    return r;
}

Mat4 InverseMat4(const Mat4& mat) {
    float m[16];
    for (int i = 0; i < 4; ++i) {
        m[i * 4 + 0] = mat.rows[i].x;
        m[i * 4 + 1] = mat.rows[i].y;
        m[i * 4 + 2] = mat.rows[i].z;
        m[i * 4 + 3] = mat.rows[i].w;
    }
    // 2x2 minors of the top and bottom row pairs.
    const float s0 = m[0] * m[5] - m[4] * m[1];
    const float s1 = m[0] * m[6] - m[4] * m[2];
    const float s2 = m[0] * m[7] - m[4] * m[3];
    const float s3 = m[1] * m[6] - m[5] * m[2];
    const float s4 = m[1] * m[7] - m[5] * m[3];
    const float s5 = m[2] * m[7] - m[6] * m[3];
    const float c5 = m[10] * m[15] - m[14] * m[11];
    const float c4 = m[9] * m[15] - m[13] * m[11];
    const float c3 = m[9] * m[14] - m[13] * m[10];
    const float c2 = m[8] * m[15] - m[12] * m[11];
    const float c1 = m[8] * m[14] - m[12] * m[10];
    const float c0 = m[8] * m[13] - m[12] * m[9];
    const float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    // A singular matrix yields a default-constructed Mat4. So does one whose determinant
    // underflows, such as a uniform scale of 1e-16, where 1e-32 * 1e-16 is 0 in float.
    if (det == 0.0f || !std::isfinite(det)) return Mat4();
    const float k = 1.0f / det;
    return Mat4({(m[5] * c5 - m[6] * c4 + m[7] * c3) * k, (-m[1] * c5 + m[2] * c4 - m[3] * c3) * k,
                 (m[13] * s5 - m[14] * s4 + m[15] * s3) * k, (-m[9] * s5 + m[10] * s4 - m[11] * s3) * k},
                {(-m[4] * c5 + m[6] * c2 - m[7] * c1) * k, (m[0] * c5 - m[2] * c2 + m[3] * c1) * k,
                 (-m[12] * s5 + m[14] * s2 - m[15] * s1) * k, (m[8] * s5 - m[10] * s2 + m[11] * s1) * k},
                {(m[4] * c4 - m[5] * c2 + m[7] * c0) * k, (-m[0] * c4 + m[1] * c2 - m[3] * c0) * k,
                 (m[12] * s4 - m[13] * s2 + m[15] * s0) * k, (-m[8] * s4 + m[9] * s2 - m[11] * s0) * k},
                {(-m[4] * c3 + m[5] * c1 - m[6] * c0) * k, (m[0] * c3 - m[1] * c1 + m[2] * c0) * k,
                 (-m[12] * s3 + m[13] * s1 - m[14] * s0) * k, (m[8] * s3 - m[9] * s1 + m[10] * s0) * k});
}

// Places an object at eye with its z axis towards target, which is a local-to-world matrix;
// InverseRigid turns it into a view matrix. When eye equals target the direction falls back to +z.
Mat4 LookAtMatrix(const V4& eye, const V4& target) {
    const V4 z = NormalizeOr(Vec4Sub(target, eye), {0, 0, 1, 0});
    V4 x = Cross({0, 1, 0, 0}, z);
    // Looking straight up or down: level the x axis against world z instead.
    if (LengthSquared(x) < 1e-10f) x = Cross({0, 0, 1, 0}, z);
    x = Normalize(x);
    const V4 y = Normalize(Cross(z, x));
    return Mat4({x.x, x.y, x.z, 0}, {y.x, y.y, y.z, 0}, {z.x, z.y, z.z, 0}, {eye.x, eye.y, eye.z, 1});
}

Mat4 Mat4PerspectiveFov(float fovY, float aspect, float nearZ, float farZ) {
    const float ys = 1.0f / std::tan(fovY * 0.5f);
    // Depth is 0 at nearZ and 1 at farZ after the divide by w, which holds view z: with planes 1
    // and 101, zs is 1.01 and z = 2 gives 1.01 / 2 = 0.505.
    const float zs = farZ / (farZ - nearZ);
    return Mat4({ys / aspect, 0, 0, 0}, {0, ys, 0, 0}, {0, 0, zs, 1}, {0, 0, -nearZ * zs, 0});
}

}  // namespace tavik
