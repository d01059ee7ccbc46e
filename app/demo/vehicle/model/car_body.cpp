/*
 * Turns gathered impulses into velocity changes and keeps the world-space mass data that this
 * needs. Impulses collect in accumulators, IntegrateImpulses applies them each sub-step, and
 * ClearTick empties the sums for a new tick. UpdateDerived must run after a change of pose or
 * local mass data, because the integration and the constraint solver read its results.
 */
#include "vehicle/model/car_body.h"

#include <cmath>

namespace tavik {

BodyRigidState::BodyRigidState() { UpdateDerived(); }

void BodyRigidState::IntegrateImpulses() {
    linearVelocity += linearImpulseAccum * inverseMass;
    angularVelocity += TransformDirection(angularImpulseAccum, inverseInertiaWorld);
    stepLinearImpulse += linearImpulseAccum;
    stepAngularImpulse += angularImpulseAccum;
    // Emptied so that the next sub-step does not apply the same impulses twice; the step sums keep
    // the total.
    linearImpulseAccum = {};
    angularImpulseAccum = {};
}

void BodyRigidState::UpdateDerived() {
    inverseTransform = InvertRigid(transform);
    centerOfMassWorld = TransformPoint(centerOfMassLocal, transform);
    // Rows are the body axes, so for row vectors the world tensor is
    // R^T I^-1 R.
    VdMat4 rotation = transform;
    // Without its translation, the rigid inverse is simply the transpose.
    rotation.SetRow(3, {});
    VdMat4 transposed = InvertRigid(rotation);
    VdMat4 temp;
    Multiply3x3(transposed, inverseInertiaLocal, &temp);
    Multiply3x3(temp, rotation, &inverseInertiaWorld);
}

void BodyRigidState::ClearTick() {
    linearImpulseAccum = angularImpulseAccum = {};
    stepLinearImpulse = stepAngularImpulse = {};
    impulseLogCount = 0;
}

namespace {
// [r]x M [r]x for symmetric M, through explicit cross-product matrices.
void CrossSandwich(VdVec3 r, const VdMat4& inv, float out[3][3]) {
    const float c[3][3] = {{0, -r.z, r.y}, {r.z, 0, -r.x}, {-r.y, r.x, 0}};
    float t[3][3];
    for (s32 i = 0; i < 3; ++i)
        for (s32 j = 0; j < 3; ++j) t[i][j] = c[i][0] * inv.m[0][j] + c[i][1] * inv.m[1][j] + c[i][2] * inv.m[2][j];
    for (s32 i = 0; i < 3; ++i)
        for (s32 j = 0; j < 3; ++j) out[i][j] = t[i][0] * c[0][j] + t[i][1] * c[1][j] + t[i][2] * c[2][j];
}
}  // namespace

VdVec3 PointConstraintImpulse(const BodyRigidState& a, const BodyRigidState& b, VdVec3 rA, VdVec3 rB, VdVec3 dv) {
    float sa[3][3], sb[3][3], k[3][3];
    CrossSandwich(rA, a.inverseInertiaWorld, sa);
    CrossSandwich(rB, b.inverseInertiaWorld, sb);
    const float im = a.inverseMass + b.inverseMass;
    // The sandwich terms are subtracted because a cross-product matrix is the negative of its
    // transpose.
    for (s32 i = 0; i < 3; ++i)
        for (s32 j = 0; j < 3; ++j) k[i][j] = (i == j ? im : 0.0f) - sa[i][j] - sb[i][j];
    const auto det3 = [](const float m[3][3]) {
        return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    };
    const float det = det3(k);
    // Written as a negated comparison so that a NaN determinant is refused too.
    if (!(std::fabs(det) > 1e-20f) || !std::isfinite(det)) return {};
    VdVec3 result;
    // Cramer's rule: for K = 2I and dv = (1, 0, 0), the first component is 4 / 8 = 0.5.
    for (s32 col = 0; col < 3; ++col) {
        float m[3][3];
        for (s32 i = 0; i < 3; ++i)
            for (s32 j = 0; j < 3; ++j) m[i][j] = j == col ? dv[i] : k[i][j];
        result[col] = det3(m) / det;
    }
    return result;
}

}  // namespace tavik
