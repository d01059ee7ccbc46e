/*
 * Builds the six bounding planes of a view volume, either from the columns of its matrix or from
 * its eight corners. A plane is a normal with its offset in w, and a point's distance is the dot
 * product plus w. OutwardPlane makes that distance negative inside. The two-matrix forms take the
 * x maximum from b and the other sides from a, but store the planes in different orders.
 */
#include "tavik/core/math/frustum.h"

namespace tavik {

using V4 = TVec4<float>;

namespace {

// Scales the plane to a unit normal and turns it outwards.
V4 OutwardPlane(const V4& p) {
    const float len = Length(p);
    // The column sums are positive inside, hence the minus; a zero normal is only negated, which
    // avoids dividing by zero.
    const float k = len > 0.0f ? -1.0f / len : -1.0f;
    return Vec4Scale(p, k);
}

float PlaneDistance(const V4& plane, const V4& p) { return Dot(plane, p) + plane.w; }

}  // namespace

V4 PlaneFromPoints(const V4& p, const V4& q, const V4& r) {
    const V4 n = Normalize(Cross(Vec4Sub(q, p), Vec4Sub(r, p)));
    return {n.x, n.y, n.z, -Dot(n, p)};
}

void FrustumPlanesOfTwo(V4 (&planes)[6], const Mat4& a, const Mat4& b) {
    const Mat4 ca = Transpose(a);
    const Mat4 cb = Transpose(b);
    const V4* c = ca.rows;
    planes[0] = OutwardPlane(Vec4Sub(cb.rows[3], cb.rows[0]));
    planes[1] = OutwardPlane(Vec4Add(c[3], c[0]));
    planes[2] = OutwardPlane(Vec4Sub(c[3], c[1]));
    planes[3] = OutwardPlane(Vec4Add(c[3], c[1]));
    planes[4] = OutwardPlane(Vec4Sub(c[3], c[2]));
    planes[5] = OutwardPlane(Vec4Add(c[3], c[2]));
}

void UnionFrustumPlanes(V4 (&planes)[6], const Mat4& a, const Mat4& b) {
    const Mat4 ca = Transpose(a);
    const Mat4 cb = Transpose(b);
    const V4* c = ca.rows;
    planes[0] = OutwardPlane(Vec4Add(c[3], c[0]));
    planes[1] = OutwardPlane(Vec4Sub(cb.rows[3], cb.rows[0]));
    planes[2] = OutwardPlane(Vec4Add(c[3], c[1]));
    planes[3] = OutwardPlane(Vec4Sub(c[3], c[1]));
    planes[4] = OutwardPlane(c[2]);
    planes[5] = OutwardPlane(Vec4Sub(c[3], c[2]));
}

void ExtractFrustumPlanes(V4 (&planes)[6], const Mat4& m) { FrustumPlanesOfTwo(planes, m, m); }

void FrustumPlanesFromCorners(V4 (&planes)[6], const Mat4& m, bool flip, FrustumCornerAdjust adjust) {
    const Mat4 inverse = InverseMat4(m);
    V4 corners[8];
    for (u32 i = 0; i < 8; ++i) {
        // Bits 0, 1 and 2 of the index choose x, y and z, with z running from 0 to 1: corner 5 is
        // (1, -1, 1).
        const V4 clip{i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : 0.0f, 1.0f};
        const V4 p = TransformVec4(inverse, clip);
        corners[i] = p.w != 0.0f ? Vec4Scale(p, 1.0f / p.w) : p;
    }
    if (adjust) adjust(corners);
    // Each triple shares one side of the volume: 1, 3 and 5 all have bit 0 set, so they span the x
    // maximum.
    static constexpr u8 kTriples[6][3] = {{1, 3, 5}, {0, 2, 4}, {2, 3, 6}, {0, 1, 4}, {4, 5, 6}, {0, 1, 2}};
    V4 centre;
    for (const V4& c : corners) centre = Vec4Add(centre, Vec4Scale(c, 0.125f));
    for (u32 i = 0; i < 6; ++i) {
        V4 plane = PlaneFromPoints(corners[kTriples[i][0]], corners[kTriples[i][1]], corners[kTriples[i][2]]);
        const bool outward = PlaneDistance(plane, centre) < 0.0f;
        // The centre decides the side, so the winding of the triples does not matter. Without flip
        // the normals end up pointing outwards, with flip inwards.
        if (outward == flip) plane = Vec4Scale(plane, -1.0f);
        planes[i] = plane;
    }
}

}  // namespace tavik
