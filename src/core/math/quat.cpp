/*
 * Works on quaternions stored as x, y, z, w: interpolation, product, conversion to and from
 * matrices, and packing into 32 bits. QuatToMatrix3 writes rows for column vectors, and
 * Mat4::FromQuat transposes them into the row-vector layout that Quat::FromMat4 reads back.
 * CompressQuaternion and DecompressQuaternion share one bit layout and must change together.
 */
#include "tavik/core/math/quat.h"

#include <algorithm>

namespace tavik {

using V4 = TVec4<float>;

namespace {

constexpr float kSqrtHalf = 0.70710677f;
constexpr float kSqrtTwo = 1.4142135f;
constexpr float kFieldScale = 0.0009775171f;  // 1 / 1023
constexpr V4 kIdentityQuat{0, 0, 0, 1};

float Dot4(const V4& a, const V4& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

}  // namespace

V4 Slerp(const V4& a, const V4& b, float t) {
    const float lengths = std::sqrt(Dot4(a, a) * Dot4(b, b));
    if (lengths == 0.0f) return a;
    const float cosine = Dot4(a, b) / lengths;
    // Nearly parallel or opposite inputs return a for any t, since the sine dividing below would
    // be close to 0.
    if (std::fabs(cosine) >= 0.9999999f) return a;
    const float angle = std::acos(std::clamp(std::fabs(cosine), -1.0f, 1.0f));
    // q and -q are the same rotation, so a negative cosine flips b to take the shorter arc: at t =
    // 1 the result is then -b.
    const float sign = cosine < 0.0f ? -1.0f : 1.0f;
    const float inv = 1.0f / std::sin(angle);
    return Vec4Add(Vec4Scale(a, std::sin((1.0f - t) * angle) * inv), Vec4Scale(b, std::sin(t * sign * angle) * inv));
}

// The Hamilton product: the result rotates by b first and then by a, the same order as MulMat4.
V4 QuatMul(const V4& a, const V4& b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

void QuatToMatrix3(const V4& q, V4 (&rows)[3]) {
    const float n = Dot4(q, q);
    if (n == 0.0f) {
        rows[0] = {1, 0, 0, 0};
        rows[1] = {0, 1, 0, 0};
        rows[2] = {0, 0, 1, 0};
        return;
    }
    // Dividing by the squared length lets a quaternion that is not of unit length still give a
    // pure rotation: (0, 0, 2, 2) has n = 8 and yields 90 degrees about z.
    const float s = 2.0f / n;
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    rows[0] = {1 - s * (y * y + z * z), s * (x * y - w * z), s * (x * z + w * y), 0};
    rows[1] = {s * (x * y + w * z), 1 - s * (x * x + z * z), s * (y * z - w * x), 0};
    rows[2] = {s * (x * z - w * y), s * (y * z + w * x), 1 - s * (x * x + y * y), 0};
}

Mat4 Mat4::FromQuat(const V4& q) {
    V4 r[3];
    QuatToMatrix3(q, r);
    return Mat4({r[0].x, r[1].x, r[2].x, 0}, {r[0].y, r[1].y, r[2].y, 0}, {r[0].z, r[1].z, r[2].z, 0}, {0, 0, 0, 1});
}

// Expects a pure rotation, without scale. A 180 degree turn about x has the diagonal 1, -1, -1 and
// trace -1, so it takes the second path with root 2 and gives x = 1.
V4 Quat::FromMat4(const Mat4& mat) {
    const V4* m = mat.rows;
    const float trace = m[0].x + m[1].y + m[2].z;
    if (trace > 0.0f) {
        const float root = std::sqrt(trace + 1.0f);
        const float s = 0.5f / root;
        return {(m[1].z - m[2].y) * s, (m[2].x - m[0].z) * s, (m[0].y - m[1].x) * s, root * 0.5f};
    }
    int i = 0;
    if (m[1].y > m[0].x) i = 1;
    if (m[2].z > m[i][i]) i = 2;
    const int j = (i + 1) % 3, k = (i + 2) % 3;
    // With i the largest diagonal element and the trace not positive, the root's
    // argument is at least 1.
    const float root = std::sqrt(m[i][i] - m[j][j] - m[k][k] + 1.0f);
    const float s = 0.5f / root;
    V4 q;
    q[i] = root * 0.5f;
    q[j] = (m[i][j] + m[j][i]) * s;
    q[k] = (m[i][k] + m[k][i]) * s;
    q.w = (m[j][k] - m[k][j]) * s;
    return q;
}

// Drops the component of largest magnitude and stores its index in the top two bits, the other
// three in 10 bits each, lowest component first. The identity has index 3 and three fields of 512,
// which packs to 0xE0080200. Zero and non-finite input is stored as the identity.
u32 CompressQuaternion(const V4& input) {
    const float n = std::sqrt(Dot4(input, input));
    const V4 q = n > 0.0f && std::isfinite(n) ? Vec4Scale(input, 1.0f / n) : kIdentityQuat;
    u32 largest = 0;
    for (u32 c = 1; c < 4; ++c)
        if (std::fabs(q[c]) > std::fabs(q[largest])) largest = c;
    // Flipping the whole quaternion when needed makes the dropped component positive, so its sign
    // need not be stored. The others lie within 1/sqrt2, which this factor scales to [-0.5, 0.5].
    const float sign = q[largest] < 0.0f ? -kSqrtHalf : kSqrtHalf;
    u32 packed = largest << 30;
    u32 shift = 0;
    for (u32 c = 0; c < 4; ++c) {
        if (c == largest) continue;
        // Rounding can leave a unit input a hair outside [-1/sqrt2, 1/sqrt2]:
        // clamp so no field spills into its neighbour.
        const float unit = std::clamp(q[c] * sign + 0.5f, 0.0f, 1.0f);
        packed |= static_cast<u32>(unit * 1023.0f + 0.5f) << shift;
        shift += 10;
    }
    return packed;
}

V4 DecompressQuaternion(u32 packed) {
    const u32 largest = packed >> 30;
    V4 q;
    float sum = 0.0f;
    u32 shift = 0;
    for (u32 c = 0; c < 4; ++c) {
        if (c == largest) continue;
        const float v = (static_cast<float>((packed >> shift) & 1023u) * kFieldScale - 0.5f) * kSqrtTwo;
        q[c] = v;
        sum += v * v;
        shift += 10;
    }
    // Three fields can square to more than 1 in a word no encoder wrote.
    q[largest] = std::sqrt(std::max(0.0f, 1.0f - sum));
    // Three fields of 0 decode to about -0.707 each and square to 1.5 in total, so the length has
    // to be brought back to 1.
    const float n = std::sqrt(Dot4(q, q));
    return n > 0.0f ? Vec4Scale(q, 1.0f / n) : kIdentityQuat;
}

}  // namespace tavik
