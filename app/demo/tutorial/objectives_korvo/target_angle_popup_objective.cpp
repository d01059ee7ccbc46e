/*
 * Shows a popup and dismisses it once the car's orientation, measured against a track node, lies
 * within the target angles. The constructor turns the targets into a rotation for the ghost car
 * and Initialize finds the node. Check first hands the ghost pose to the held-in-air mode, then
 * either steps the popup or, in popup state 2, judges the car's angles. The angles go from
 * matrices through quaternions to one relative rotation, from which they are read back in degrees.
 */
#include <cmath>

#include "gameplay/frame_time_sample.h"
#include "gameplay/gameplay_data.h"
#include "tavik/core/assert_log.h"
#include "track/track.h"
#include "gameplay/heldinair.h"
#include "tutorial/objectives_korvo/popup_objectives.h"
#include "tutorial/tutorial_module.h"
#include "vehicle/game_vehicle.h"

namespace tavik {

// Names of their own: unity builds merge the anonymous namespaces of a chunk.
namespace target_angle_math {
namespace {

// Column-vector rotations, [row][column].
struct Rot3 {
    double m[3][3];
};

// On a column vector the product applies b first and then a.
Rot3 Mul(const Rot3& a, const Rot3& b) {
    // Zeroed because the loop only adds to the elements.
    Rot3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
    return r;
}

// Angles are in radians. A positive one turns y towards z here, z towards x in RotY and x towards
// y in RotZ.
Rot3 RotX(double t) {
    const double c = std::cos(t), s = std::sin(t);
    return {{{1, 0, 0}, {0, c, -s}, {0, s, c}}};
}
Rot3 RotY(double t) {
    const double c = std::cos(t), s = std::sin(t);
    return {{{c, 0, s}, {0, 1, 0}, {-s, 0, c}}};
}
Rot3 RotZ(double t) {
    const double c = std::cos(t), s = std::sin(t);
    return {{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};
}

// The upper 3x3 of a row-vector transform as a column-vector rotation.
Rot3 ColumnRotation(const Mat4& t) {
    Rot3 r{};
    // The swapped indices transpose the matrix: row vectors keep the axes in rows, column vectors
    // in columns.
    for (u32 i = 0; i < 3; ++i)
        for (u32 j = 0; j < 3; ++j) r.m[j][i] = t[i][j];
    return r;
}

// w is the scalar part, so no rotation is (0, 0, 0, 1).
struct Quatd {
    double x, y, z, w;
};

// The trace method, normalised.
Quatd ToQuat(const Rot3& r) {
    const double (&m)[3][3] = r.m;
    const double trace = m[0][0] + m[1][1] + m[2][2];
    Quatd q;
    // In each branch s is four times the component recovered as 0.25 * s. Choosing by the trace or
    // the largest diagonal element keeps s well away from zero for a rotation. A half turn about x
    // has the diagonal (1, -1, -1) and trace -1, takes the second branch with s = 4 and gives (1,
    // 0, 0, 0).
    if (trace > 0.0) {
        const double s = std::sqrt(trace + 1.0) * 2.0;
        q = {(m[2][1] - m[1][2]) / s, (m[0][2] - m[2][0]) / s, (m[1][0] - m[0][1]) / s, 0.25 * s};
    } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
        const double s = std::sqrt(1.0 + m[0][0] - m[1][1] - m[2][2]) * 2.0;
        q = {0.25 * s, (m[0][1] + m[1][0]) / s, (m[0][2] + m[2][0]) / s, (m[2][1] - m[1][2]) / s};
    } else if (m[1][1] > m[2][2]) {
        const double s = std::sqrt(1.0 + m[1][1] - m[0][0] - m[2][2]) * 2.0;
        q = {(m[0][1] + m[1][0]) / s, 0.25 * s, (m[1][2] + m[2][1]) / s, (m[0][2] - m[2][0]) / s};
    } else {
        const double s = std::sqrt(1.0 + m[2][2] - m[0][0] - m[1][1]) * 2.0;
        q = {(m[0][2] + m[2][0]) / s, (m[1][2] + m[2][1]) / s, 0.25 * s, (m[1][0] - m[0][1]) / s};
    }
    // Takes out rounding and small scale errors; IsWithinTargetAngles uses the conjugate as the
    // inverse, which holds only at unit length.
    const double n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (n > 0.0) q = {q.x / n, q.y / n, q.z / n, q.w / n};
    return q;
}

// Hamilton product a x b.
Quatd QuatProduct(const Quatd& a, const Quatd& b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Expects a unit quaternion; the product of two unit quaternions from ToQuat is one, up to
// rounding.
Rot3 FromQuat(const Quatd& q) {
    const double x = q.x, y = q.y, z = q.z, w = q.w;
    return {{{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
             {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
             {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}}};
}

constexpr double kDegToRad = 0.017453292519943295;
constexpr float kRadToDeg = 57.29578f;
constexpr double kPi = 3.141592653589793;
// Compared for equality with a result of std::asin, so it needs full double precision; a shortened
// value would not match.
constexpr double kHalfPi = 1.5707963267948966;

}  // namespace
}  // namespace target_angle_math
namespace tam = target_angle_math;

TargetAnglePopupObjective::TargetAnglePopupObjective(GameVehicleId vehicle, bool large, bool high,
                                                     bool highPriority, float openDelay,
                                                     ArrayView<const PopupLine> lines, const char* node,
                                                     ArrayView<const TargetAngle> targets, float closeDelay)
    : m_targets(CopyOwnedList(targets)),
      m_nodeName(node ? node : ""),
      m_popup(vehicle, large, high, highPriority, openDelay, lines, closeDelay) {
    // An axis without a target stays at 0. If two targets name the same axis, the later one sets
    // the ghost's angle, while IsWithinTargetAngles tests both.
    double a[3] = {0.0, 0.0, 0.0};
    for (const TargetAngle& t : m_targets) {
        if (!tqVerifyMsg(t.axis < 3, "targetAngle.axis < 3")) continue;
        a[t.axis] = double(t.angle) * tam::kDegToRad;
    }
    // On column vectors the x turn comes first, then y, then z, with the x angle negated. A single
    // target of 90 degrees on axis 1 gives the rows (0, 0, 1), (0, 1, 0) and (-1, 0, 0).
    const tam::Rot3 r = tam::Mul(tam::Mul(tam::RotZ(a[2]), tam::RotY(a[1])), tam::RotX(-a[0]));
    // The rows are copied without the transpose that ColumnRotation makes.
    for (u32 i = 0; i < 3; ++i) m_targetRotation[i] = {float(r.m[i][0]), float(r.m[i][1]), float(r.m[i][2]), 0.0f};
    m_targetRotation[3] = {0.0f, 0.0f, 0.0f, 1.0f};
}

void TargetAnglePopupObjective::Initialize(ObjectiveContext&, GameplayData& gameplay) {
    m_nodeTransform = Mat4();
    if (!tqVerifyMsg(gameplay.m_track, "track")) return;
    if (!gameplay.m_track->FindNodeTransform(m_nodeName, m_nodeTransform)) {
        // Cleared again so that the transform is zero after a failed lookup, whatever the call
        // wrote to it.
        m_nodeTransform = Mat4();
        tqVerifyMsgBreakLog(false, "0", "TargetAnglePopupObjective Failed to find node %s", m_nodeName.c_str());
    }
}

Mat4 TargetAnglePopupObjective::GhostPose(const TutorialModule& module) const {
    // While the car is held in the air, the ghost keeps the node's axes but stands at the held
    // position; otherwise it stands at the node.
    if (module.m_heldInAir && module.m_heldInAir->IsActive()) {
        Mat4 frame = m_nodeTransform;
        frame[3] = module.m_heldTransform[3];
        return MulMat4(frame, m_targetRotation);
    }
    return MulMat4(m_nodeTransform, m_targetRotation);
}

bool TargetAnglePopupObjective::IsWithinTargetAngles(const Mat4& vehicleTransform) const {
    const tam::Quatd qv = tam::ToQuat(tam::ColumnRotation(vehicleTransform));
    const tam::Quatd qn = tam::ToQuat(tam::ColumnRotation(m_nodeTransform));
    // Negating x, y and z inverts the vehicle's unit quaternion, so r is the node's rotation times
    // the inverse of the vehicle's. Equal orientations give the identity and three angles of 0.
    const tam::Rot3 r = tam::FromQuat(tam::QuatProduct(qn, {-qv.x, -qv.y, -qv.z, qv.w}));
    // Reads r as RotZ * RotY * RotX: slot 0 is the angle about z, slot 1 about y and slot 2 about
    // x. A target's axis indexes these slots. Slot 1 comes from asin and so stays within -90 to 90
    // degrees, while the other two span -180 to 180.
    double angles[3] = {std::atan2(r.m[1][0], r.m[0][0]), std::asin(-r.m[2][0]), std::atan2(r.m[2][1], r.m[2][2])};
    // Gimbal lock: the other two angles are read the other way round.
    if (std::fabs(angles[1]) == tam::kHalfPi || std::isnan(angles[1])) {
        // Rounding can push the argument of asin just past 1, which gives NaN, so NaN is handled
        // as gimbal lock too. The sign test keeps the shifted angles within half a turn: 30
        // degrees becomes -150, and -30 becomes 150.
        angles[0] += angles[0] > 0.0 ? -tam::kPi : tam::kPi;
        angles[2] += angles[2] > 0.0 ? -tam::kPi : tam::kPi;
    }
    float degrees[3];
    for (u32 i = 0; i < 3; ++i) degrees[i] = float(angles[i]) * tam::kRadToDeg;
    for (const TargetAngle& t : m_targets) {
        if (!tqVerifyMsg(t.axis < 3, "targetAngle.axis < 3")) continue;
        // A difference equal to the tolerance still counts: 90 with a tolerance of 10 accepts 80
        // to 100. One axis outside its tolerance is enough to fail.
        if (std::fabs(degrees[t.axis] - t.angle) > t.tolerance) return false;
    }
    return true;
}

TutorialObjective::Result TargetAnglePopupObjective::Check(Scope&, TutorialModule& module, ObjectiveContext&,
                                                           GameplayData& gameplay, GameSystems*,
                                                           const FrameTimeSample& time, const VehicleUserInput&,
                                                           const TutorialCallbacks&) {
    // Done ahead of the returns below, so the pose and the reached flag are refreshed in every
    // popup state.
    if (HeldInAir* held = module.m_heldInAir) {
        held->m_ghostPose = GhostPose(module);
        held->m_targetReached = m_popup.state == 3;
    }
    // Only the result of Step can end the objective: the path for state 2 returns None even on the
    // tick that calls Dismiss.
    if (m_popup.state != 2) return m_popup.Step(gameplay, time.dt, m_targets.Length() != 0);

    // A vehicle without a body has no orientation to judge: it waits.
    const GameVehicle* row = FindVehicleRow(gameplay, m_popup.vehicle);
    if (!row || !row->m_body) return None;
    Mat4 transform = Mat4Identity();
    gameplay.m_vehicles->GetTransform(m_popup.vehicle, transform);
    if (IsWithinTargetAngles(transform)) m_popup.Dismiss();
    return None;
}

void TargetAnglePopupObjective::RemovePopup(GameplayData& gameplay, bool fade) {
    RemoveVehiclePopup(gameplay, m_popup.vehicle, m_popup.popupId, fade);
}

}  // namespace tavik
