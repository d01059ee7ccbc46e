// The wheel's mount, hub and display frames, its suspension ray and the
// queries the game draws wheels and skid marks from.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "vehicle/model/phys_car.h"
#include "vehicle/model/phys_wheel.h"
#include "vehicle/model/vd_world.h"

namespace tavik {

namespace {
constexpr float kFrameDegToRad = 3.14159265358979f / 180.0f;

// Appends the rotation after everything already in m. The axis therefore runs through the origin
// of the space m maps into, and the translation gathered so far swings round with it; the pivot
// steps in the chains below depend on that.
void ThenRotate(VdMat4* m, VdVec3 axis, float angle) {
    VdMat4 r;
    RotationAboutAxis(angle, axis, &r);
    VdMat4 out;
    Multiply4x4(*m, r, &out);
    *m = out;
}

// Adding to row 3 equals multiplying by a translation on the right, because the last column stays
// 0, 0, 0, 1 in these chains.
void ThenTranslate(VdMat4* m, VdVec3 v) {
    m->m[3][0] += v.x;
    m->m[3][1] += v.y;
    m->m[3][2] += v.z;
}

// Without a car the chain simply ends in car space.
void ThenBody(VdMat4* m, const PhysCar* car) {
    if (!car) return;
    VdMat4 out;
    Multiply4x4(*m, car->Body().transform, &out);
    *m = out;
}
}  // namespace

// The offset travels round a circle of radius m_eccentricity as the wheel spins: at angle 0 it is
// that far along -forward, a quarter turn later that far along +up.
VdVec3 PhysWheel::EccentricOffset() const {
    const VdWorldFrame& w = g_vdWorld;
    return w.up * (m_eccentricity * std::sin(m_spinAngle)) - w.forward * (m_eccentricity * std::cos(m_spinAngle));
}

float PhysWheel::CamberTotalDegrees() const {
    if (!g_vdWorld.extendedModel) return 0.0f;
    // t is 0 with the spring fully compressed and 1 at full length, and the min stops it passing
    // 1. With a maximum of 0.2 and a length of 0.05, t is 0.25, so the result takes a quarter of
    // the bottom camber and three quarters of the top one.
    const float t = std::min(m_springLength, m_maxSpringLength) / m_maxSpringLength;
    return m_camberOffset + m_camber + t * m_suspensionCamberBottom + (1.0f - t) * m_suspensionCamberTop;
}

void PhysWheel::UpdateMountFrame() {
    const VdWorldFrame& w = g_vdWorld;
    const float h = static_cast<float>(w.handedness);
    const float side = m_isLeft ? -1.0f : 1.0f;
    VdMat4 m;
    // The shift, turn and shift back leave the point at -side * m_pivotOffset along right where it
    // was, so the wheel steers about that point and not its own centre. Moving to the mount
    // position must come afterwards, or steering would swing the wheel around the car's origin.
    ThenTranslate(&m, w.right * (side * m_pivotOffset));
    ThenRotate(&m, w.up, h * m_steerAngle);
    ThenTranslate(&m, w.right * (-side * m_pivotOffset));
    ThenTranslate(&m, m_mountPosition + w.right * (side * 0.3f * m_width) + EccentricOffset());
    ThenBody(&m, m_car);
    // A NaN frame would reach the ray cast and every force; keep the last one.
    if (IsFinite(m)) m_mountFrame = m;
}

void PhysWheel::BuildHubChain(VdMat4* frame, bool display) const {
    const VdWorldFrame& w = g_vdWorld;
    const float h = static_cast<float>(w.handedness);
    const float side = m_isLeft ? -1.0f : 1.0f;
    const float caster = m_caster * kFrameDegToRad * h;
    VdMat4 m;
    // Flipping local x has to come first, while x is still the model's own axis; after a rotation
    // it would mirror the wheel across some other plane.
    if (display && m_mirrorDisplay) {
        m.m[0][0] = -1.0f;
    }
    // Only the drawn wheel turns with its spin: the hub's axes are the tyre's
    // heading and camber, which a spinning hub would turn over every half
    // revolution (the tyre would then push backwards).
    if (display) ThenRotate(&m, w.right, -h * m_spinAngle);
    ThenTranslate(&m, w.right * (side * m_pivotOffset));
    // Tilting by -caster, steering, then tilting back amounts to steering about an up axis leaned
    // by the caster angle. At zero steer the two tilts cancel, so caster alone does not lean the
    // wheel.
    ThenRotate(&m, w.right, -caster);
    ThenRotate(&m, w.up, h * m_steerAngle);
    ThenRotate(&m, w.right, caster);
    ThenTranslate(&m, w.right * (-side * m_pivotOffset));
    // The factor side gives the left and right wheels opposite rotations, so equal camber values
    // lean them as mirror images.
    ThenRotate(&m, w.forward, side * CamberTotalDegrees() * kFrameDegToRad * h);
    if (display) {
        ThenTranslate(&m, m_mountPosition - w.up * m_springLength + EccentricOffset());
    } else {
        // The hub clamps a local copy because this method is const. The display branch uses
        // m_springLength directly, as UpdateDisplayFrame has already limited it.
        const float length = std::min(m_springLength, m_maxSpringLength);
        ThenTranslate(&m, m_mountPosition + w.right * (side * 0.3f * m_width) - w.up * length + EccentricOffset());
    }
    ThenBody(&m, m_car);
    *frame = m;
}

void PhysWheel::UpdateHubFrame() { BuildHubChain(&m_hubFrame, false); }

void PhysWheel::UpdateDisplayFrame() {
    // The clamped length is written back to the member, so whatever reads m_springLength after
    // this call sees the limited value.
    m_springLength = std::min(m_springLength, m_maxSpringLength);
    BuildHubChain(&m_displayFrame, true);
}

// The simple mode's frames: steering about the pivot only, no spin on the
// hub, and no caster, camber or run-out.
void PhysWheel::BuildSimpleChain(VdMat4* frame, bool display) const {
    const VdWorldFrame& w = g_vdWorld;
    const float h = static_cast<float>(w.handedness);
    const float side = m_isLeft ? -1.0f : 1.0f;
    VdMat4 m;
    if (display) {
        if (m_mirrorDisplay) m.m[0][0] = -1.0f;
        ThenRotate(&m, w.right, -h * m_spinAngle);
    }
    ThenTranslate(&m, w.right * (side * m_pivotOffset));
    ThenRotate(&m, w.up, h * m_steerAngle);
    ThenTranslate(&m, w.right * (-side * m_pivotOffset));
    if (display)
        ThenTranslate(&m, m_mountPosition - w.up * m_springLength);
    else
        ThenTranslate(&m, m_mountPosition + w.right * (side * 0.3f * m_width) - w.up * m_springLength);
    ThenBody(&m, m_car);
    *frame = m;
}

void PhysWheel::UpdateHubFrameSimple() { BuildSimpleChain(&m_hubFrame, false); }

void PhysWheel::UpdateDisplayFrameSimple() { BuildSimpleChain(&m_displayFrame, true); }

bool PhysWheel::GetSuspensionRay(VdVec3* start, VdVec3* end) {
    // Set before anything can return, so the previous hit does not count as current until
    // SetRayHit reports a new one. A disabled wheel leaves start and end unwritten.
    m_noHit = 1;
    if (!m_enabled) return false;
    UpdateMountFrame();
    const VdVec3 origin = m_mountFrame.Translation();
    const VdVec3 down = -TransformDirection(g_vdWorld.up, m_mountFrame);
    // Soft ground is probed a little deeper than contact detection reaches.
    const float reach = m_maxSpringLength + m_radius + (m_sinkDepth != 0.0f ? 0.15f : 0.0f);
    // With a maximum spring length of 0.2 and a radius of 0.3 the ray is 0.5 long, or 0.65 when
    // the sink depth is not zero.
    if (start) *start = origin;
    if (end) *end = origin + down * reach;
    return true;
}

void PhysWheel::SetRayHit(bool noHit, const WheelRayHit* hit) {
    // A null hit counts as a miss. On a miss the older point, normal and surface stay in place, so
    // m_noHit has to be checked before they are used.
    m_noHit = noHit || !hit ? 1 : 0;
    if (m_noHit) return;
    m_hitPoint = hit->point;
    m_hitNormal = hit->normal;
    m_hitSurface = hit->surface;
    std::memcpy(m_hitOpaque, hit->opaque, sizeof(m_hitOpaque));
    m_hitUserValue = hit->userValue;
}

void PhysWheel::GetDisplayPose(float q[4], VdVec3* position) const {
    const auto& m = m_displayFrame.m;
    const float trace = m[0][0] + m[1][1] + m[2][2];
    // q is stored as x, y, z, w. An identity frame has trace 3, so root is 2 and q becomes 0, 0,
    // 0, 1.
    if (trace > 0.0f) {
        const float root = std::sqrt(trace + 1.0f);
        const float k = 0.5f / root;
        q[3] = 0.5f * root;
        q[0] = (m[1][2] - m[2][1]) * k;
        q[1] = (m[2][0] - m[0][2]) * k;
        q[2] = (m[0][1] - m[1][0]) * k;
    } else {
        // Near a half turn w approaches zero and dividing by it would lose precision, so the
        // largest diagonal element picks the component to divide by. A half turn about z has the
        // diagonal -1, -1, 1: i is 2, root is 2, and q becomes 0, 0, 1, 0.
        s32 i = 0;
        if (m[1][1] > m[0][0]) i = 1;
        if (m[2][2] > m[i][i]) i = 2;
        const s32 j = (i + 1) % 3, k = (i + 2) % 3;
        const float root = std::sqrt(m[i][i] - (m[j][j] + m[k][k]) + 1.0f);
        const float f = root != 0.0f ? 0.5f / root : 0.0f;
        q[i] = 0.5f * root;
        q[3] = (m[j][k] - m[k][j]) * f;
        q[j] = (m[i][j] + m[j][i]) * f;
        q[k] = (m[i][k] + m[k][i]) * f;
    }
    if (position) *position = m_displayFrame.Translation();
}

bool PhysWheel::SkidLine(VdVec3 center, VdVec3 n, VdVec3* left, VdVec3* right) {
    const VdWorldFrame& w = g_vdWorld;
    const VdVec3 hubForward = TransformDirection(w.forward, m_hubFrame);
    // Heading and velocity are both flattened into the plane of n, which must have unit length for
    // this to work. A heading almost parallel to n leaves nothing to flatten, and the call fails
    // before m_skidLineEnds changes.
    VdVec3 f = hubForward - n * Dot(hubForward, n);
    const float fLength = Length(f);
    if (fLength < 0.001f) return false;
    f = f * (1.0f / fLength);
    const VdVec3 velocity = m_car ? m_car->Body().VelocityAt(m_contactPoint) : VdVec3{};
    VdVec3 v = velocity - n * Dot(velocity, n);
    const float vLength = Length(v);
    // At a near standstill the travel direction is taken from the heading, which yields a
    // full-width line.
    v = vLength < 0.001f ? f : v * (1.0f / vLength);
    // The line lies across the direction of travel. Rolling straight gives half of 0.5 * width,
    // the whole tyre; sliding sideways gives 0.15 * width. For a width of 0.2 the full line is 0.2
    // or 0.06 long.
    const float half = (0.35f * std::fabs(Dot(f, v)) + 0.15f) * m_width;
    const VdVec3 side = Cross(n, v) * (static_cast<float>(w.handedness) * half);
    m_skidLineEnds[0] = center - side;
    m_skidLineEnds[1] = center + side;
    if (left) *left = m_skidLineEnds[0];
    if (right) *right = m_skidLineEnds[1];
    return true;
}

bool PhysWheel::GetSkidLine(VdVec3* left, VdVec3* right, VdVec3* wheelBottom, VdVec3* normal) {
    // On failure none of the outputs is written. The wheel bottom below mixes the display position
    // with the hub's up axis, so both frames must be current.
    if (!m_inContact || !SkidLine(m_contactPoint, m_contactNormal, left, right)) return false;
    const VdVec3 hubUp = TransformDirection(g_vdWorld.up, m_hubFrame);
    if (wheelBottom) *wheelBottom = m_displayFrame.Translation() - hubUp * m_loadedRadius;
    if (normal) *normal = m_contactNormal;
    return true;
}

bool PhysWheel::GetRawSkidLine(VdVec3* left, VdVec3* right, VdVec3* hitPoint, VdVec3* hitNormal) {
    // Uses the stored ray hit in place of the contact point and normal, but still requires
    // contact. It shares m_skidLineEnds with GetSkidLine, so the later call's ends remain.
    if (!m_inContact || !SkidLine(m_hitPoint, m_hitNormal, left, right)) return false;
    if (hitPoint) *hitPoint = m_hitPoint;
    if (hitNormal) *hitNormal = m_hitNormal;
    return true;
}

}  // namespace tavik
