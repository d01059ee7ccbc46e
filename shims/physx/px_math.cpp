/*
 * Converts rotations between quaternion and matrix form, and planes to and from poses. The matrix
 * and quaternion conversions assume orthonormal or unit input and do not check it. Plane to pose
 * goes through PxShortestRotation; the way back reads the pose's x axis.
 */
#include "physx/px_math.h"

namespace physx {

PxQuat::PxQuat(const PxMat33& m) {
    // Shepperd: start from the largest of w, x, y, z for precision.
    const PxReal tr = m(0, 0) + m(1, 1) + m(2, 2);
    // The trace is 4 * w * w - 1, so in this branch w is at least 0.5 and dividing by it keeps
    // precision.
    if (tr >= 0) {
        PxReal h = std::sqrt(tr + 1);
        w = 0.5f * h;
        h = 0.5f / h;
        x = (m(2, 1) - m(1, 2)) * h;
        y = (m(0, 2) - m(2, 0)) * h;
        z = (m(1, 0) - m(0, 1)) * h;
        return;
    }
    int i = 0;
    if (m(1, 1) > m(0, 0)) i = 1;
    if (m(2, 2) > m(i, i)) i = 2;
    static constexpr int kNext[3] = {1, 2, 0};
    // i, j, k stay in cyclic order, which the signs below rely on: i = 1 gives j = 2, k = 0.
    const int j = kNext[i], k = kNext[j];
    PxReal h = std::sqrt(m(i, i) - m(j, j) - m(k, k) + 1);
    PxReal* q[3] = {&x, &y, &z};
    *q[i] = 0.5f * h;
    h = 0.5f / h;
    *q[j] = (m(j, i) + m(i, j)) * h;
    *q[k] = (m(i, k) + m(k, i)) * h;
    w = (m(k, j) - m(j, k)) * h;
}

PxMat33::PxMat33(const PxQuat& q) {
    const PxReal x2 = q.x + q.x, y2 = q.y + q.y, z2 = q.z + q.z;
    const PxReal xx = x2 * q.x, yy = y2 * q.y, zz = z2 * q.z;
    const PxReal xy = x2 * q.y, xz = x2 * q.z, xw = x2 * q.w;
    const PxReal yz = y2 * q.z, yw = y2 * q.w, zw = z2 * q.w;
    column0 = {1 - yy - zz, xy + zw, xz - yw};
    column1 = {xy - zw, 1 - xx - zz, yz + xw};
    column2 = {xz + yw, yz - xw, 1 - xx - yy};
}

PxMat44::PxMat44(const PxTransform& t) : PxMat44(PxMat33(t.q), t.p) {}

PxQuat PxShortestRotation(const PxVec3& v0, const PxVec3& v1) {
    const PxReal d = v0.dot(v1);
    const PxVec3 cross = v0.cross(v1);
    // Opposite vectors: any axis perpendicular to v0 does.
    if (d < -1 + 1e-6f) {
        // The 0.9 test picks a world axis that is not nearly parallel to v0, so the cross product
        // stays well away from zero.
        PxVec3 axis = std::fabs(v0.x) < 0.9f ? PxVec3(1, 0, 0).cross(v0) : PxVec3(0, 1, 0).cross(v0);
        axis.normalize();
        return {axis.x, axis.y, axis.z, 0};
    }
    // For unit vectors cross and 1 + d are both scaled by twice the cosine of the half angle, so
    // normalising leaves the half-angle quaternion without any trigonometry.
    PxQuat q(cross.x, cross.y, cross.z, 1 + d);
    q.normalize();
    return q;
}

PxTransform PxTransformFromPlaneEquation(const PxPlane& plane) {
    PxPlane p = plane;
    p.normalize();
    // The plane y = 2, n = (0, 1, 0) and d = -2, gives position (0, 2, 0) and a quarter turn about
    // z.
    return {-p.n * p.d, PxShortestRotation({1, 0, 0}, p.n)};
}

PxPlane PxPlaneEquationFromTransform(const PxTransform& pose) {
    const PxVec3 n = pose.q.getBasisVector0();
    return {n, -pose.p.dot(n)};
}

}  // namespace physx
