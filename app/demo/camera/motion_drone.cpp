/*
 * Moves two cameras that watch a vehicle from outside. Drone works out an eye goal and an aim goal
 * from the vehicle's transform and lets two springs chase them. Track stands at one spot and turns
 * towards the vehicle, cycling through its modes: Picking finds a spot while the view is black,
 * FadingIn and In show it, and FadingOut darkens it again once the vehicle has been hidden too
 * long. Its marker spots come from VisitNode, which has to run before PickSpot can find any;
 * PickRandomSpot is the fallback.
 */
#include "camera/motion_drone.h"

#include <imgui.h>

#include <bit>
#include <cmath>
#include <cstring>

#include "camera/track_camera.h"
#include "tavik/core/log.h"
#include "tavik/core/math/random.h"
#include "tavik/phys/physics_scene.h"
#include "track/track_names.h"
#include "vehicle/game_vehicle.h"

namespace tavik::camera::motion {

namespace {

// With w at 0 the row is a pure direction, so adding a multiple of it to a point leaves the
// point's w alone.
TVec4<float> DroneRow(const Mat4& m, u32 i) { return {m.rows[i].x, m.rows[i].y, m.rows[i].z, 0.0f}; }

void OnlookerRestSpring(SmoothedSpring4& spring, const TVec4<float>& at) {
    ResetSpring(spring, at);
    spring.ClearHistory();
}

void OnlookerInitSpring(SmoothedSpring4& spring, float stiffness, float averageGain, float trendGain) {
    SetCriticalStiffness(spring, stiffness);
    spring.m_averageGain = averageGain;
    spring.m_trendGain = trendGain;
}

// A ray of the camera's filter that sees static geometry only; true on a hit,
// whose point and normal go to the outputs given. No scene: nothing is hit.
bool OnlookerRay(const UpdateContext& context, const TVec4<float>& from, const TVec4<float>& to,
                  TVec4<float>* hitPoint = nullptr, TVec4<float>* hitNormal = nullptr) {
    const PhysicsScene* scene = context.m_physicsScene.Get();
    if (!scene) return false;
    RayTraceQuery q;
    q.start[0] = from.x, q.start[1] = from.y, q.start[2] = from.z;
    q.end[0] = to.x, q.end[1] = to.y, q.end[2] = to.z;
    float point[3] = {}, normal[3] = {};
    q.outPosition = point;
    q.outNormal = normal;
    q.ignoreCollisionGroups = context.m_collisionFilter | kStaticOnlyFilter;
    if (!scene->RayTrace(q)) return false;
    // Outputs are written on a hit alone, so a caller can preset them with the value wanted on a
    // miss. hitPoint may also be the same object as to, as in PickRandomSpot, because to has been
    // read by now.
    if (hitPoint) *hitPoint = {point[0], point[1], point[2], from.w};
    if (hitNormal) *hitNormal = {normal[0], normal[1], normal[2], 0.0f};
    return true;
}

// The three-float PID editor of a smoothed spring: stiffness, window gain,
// trend gain; the damping follows the stiffness.
void SmoothedSpringEditor(const char* label, SmoothedSpring4& spring) {
    float v[3] = {spring.m_stiffness, spring.m_averageGain, spring.m_trendGain};
    if (!ImGui::InputFloat3(label, v, "%.3f")) return;
    OnlookerInitSpring(spring, v[0], v[1], v[2]);
}

}  // namespace

// ---- Drone --------------------------------------------------------------------

Drone::Drone(GameVehicleId vehicle) : VehicleMotion("Drone", vehicle) {
    OnlookerInitSpring(m_eyeSpring, 40.0f, 30.0f, 60.0f);
    OnlookerInitSpring(m_aimSpring, 20.0f, 50.0f, 120.0f);
}

void Drone::Goals(const UpdateContext& context, TVec4<float>& eye, TVec4<float>& aim) const {
    VehiclePhysicsResult body;
    ReadVehicle(context, m_vehicle, body);
    const Mat4& t = body.transform;
    // The offsets are stored with w 0. Passing 1 here makes the transform add the vehicle's
    // position as well as its rotation.
    eye = TransformVec4(t, {m_eyeOffset.x, m_eyeOffset.y, m_eyeOffset.z, 1.0f});
    aim = TransformVec4(t, {m_aimOffset.x, m_aimOffset.y, m_aimOffset.z, 1.0f});
    // With m_lead at 1 and a velocity of 50 along z, the aim moves 50 further along z; a standing
    // vehicle gets no lead.
    aim.x += m_lead * body.velocity.x;
    aim.y += m_lead * body.velocity.y;
    aim.z += m_lead * body.velocity.z;
}

void Drone::Activate(const UpdateContext& context, const CameraConfig&) {
    TVec4<float> eye, aim;
    Goals(context, eye, aim);
    m_position = eye;
    m_target = aim;
    // Both springs start at rest on their goals, so the drone doesn't swing in from wherever it
    // was last used.
    OnlookerRestSpring(m_eyeSpring, eye);
    OnlookerRestSpring(m_aimSpring, aim);
}

void Drone::Update(float dt, const UpdateContext& context, const CameraConfig& config) {
    // Without a vehicle the last pose stays, and a pending reset waits until there is one.
    if (m_vehicle == GameVehicleId()) return;
    // The drone keeps m_active through its reset.
    if (m_reset) {
        m_reset = false;
        Activate(context, config);
    }
    // The goals go straight into the springs' targets, so this has to come before the two spring
    // updates below.
    Goals(context, m_eyeSpring.m_target, m_aimSpring.m_target);
    m_blackout = 1.0f;
    m_far = 100.0f;
    m_near = 1.0f;
    // Each call closes 0.2 percent of the gap, whatever dt is: from 70 with a goal of 90, the
    // first step gives 69.86 + 0.18 = 70.04.
    m_fov = 0.998f * m_fov + 0.002f * m_fovGoal;
    m_position = m_eyeSpring.Update(dt);
    m_target = m_aimSpring.Update(dt);
    m_up = {0.0f, 1.0f, 0.0f, 0.0f};
    m_collide = false;
}

void Drone::DrawEditor(const DevCamera& devCamera, GameVehicleSystem* vehicles) {
    SmoothedSpringEditor("Position PID", m_eyeSpring);
    SmoothedSpringEditor("Target PID", m_aimSpring);
    ImGui::SliderFloat("FOV", &m_fovGoal, 1.0f, 170.0f, "%.3f");
    ImGui::SliderFloat("Lead", &m_lead, 0.0f, 5.0f, "%.3f");
    TVec4<float>* const offsets[2] = {&m_eyeOffset, &m_aimOffset};
    const char* const labels[2] = {"Position", "Target"};
    for (u32 i = 0; i < 2; ++i) {
        ImGui::PushID(int(i));
        ImGui::InputFloat3(labels[i], &offsets[i]->x, "%.3f");
        if (ImGui::Button("Set from dev camera") && vehicles && m_vehicle != GameVehicleId()) {
            const VehiclePhysicsResult* result = vehicles->GetPhysicsResult(m_vehicle);
            const Mat4 body = result ? result->transform : Mat4Identity();
            // Undoing the vehicle's transform turns the dev camera's world pose into vehicle
            // space, where the offsets live; row 3 is its position. With no physics result the
            // identity is used, and the offset is then the world position itself.
            const Mat4 local = MulMat4(InverseRigid(body), DevCameraTransform(devCamera));
            *offsets[i] = {local.rows[3].x, local.rows[3].y, local.rows[3].z, 0.0f};
        }
        ImGui::PopID();
    }
}

// ---- Track --------------------------------------------------------------------

constinit LogSwitch Track::s_log("Track");

Track::Track(GameVehicleId vehicle) : VehicleMotion("Track", vehicle) {
    OnlookerInitSpring(m_aimSpring, 20.0f, 150.0f, 300.0f);
    m_reset = true;
}

// m_timer holds the bits of a float, not a count: 1.0 seconds is stored as the integer 1065353216.
// Reads and writes of the time have to go through this pair.
float Track::OcclusionTimer() const { return std::bit_cast<float>(m_timer); }
void Track::SetOcclusionTimer(float seconds) { m_timer = std::bit_cast<s32>(seconds); }

// Adds a matching node's world position to one of the two spot lists. The size test wants the
// whole match plus two groups. A name that fits both patterns goes to m_spots alone, since that
// one is tried first. Repeated visits add the same spot again.
bool Track::VisitNode(const char* name, const Mat4& world) {
    // The regex engine recurses per character: long names are never markers.
    if (!name || strnlen(name, kMaxTrackNameLength + 1) > kMaxTrackNameLength) return false;
    std::cmatch m;
    if (std::regex_match(name, m, g_outroCameraPattern) && m.size() == 3)
        m_spots.push_back(world.rows[3]);
    else if (std::regex_match(name, m, g_outroCameraVrPattern) && m.size() == 3)
        m_vrSpots.push_back(world.rows[3]);
    return false;
}

// The position is left as it was; the next spot is chosen by Update in Picking mode.
void Track::Activate(const UpdateContext& context, const CameraConfig&) {
    VehiclePhysicsResult body;
    ReadVehicle(context, m_vehicle, body);
    const TVec4<float>& p = body.transform.rows[3];
    m_up = {0.0f, 1.0f, 0.0f, 0.0f};
    m_target = p;
    m_fov = 70.0f;
    SetOcclusionTimer(0.0f);
    OnlookerRestSpring(m_aimSpring, p);
    m_mode = Picking;
}

// Both searches end here. Update has set the blackout to 0 before searching, so the jump to the
// new spot happens on a black view.
void Track::TakeSpot(const TVec4<float>& spot) {
    SetOcclusionTimer(0.0f);
    m_position = spot;
    m_mode = FadingIn;
}

bool Track::PickSpot(const rde::vector<TVec4<float>>& spots, const Mat4& vehicle, const UpdateContext& context,
                     const CameraConfig& config) {
    if (spots.empty()) return false;
    const TVec4<float>& p = vehicle.rows[3];
    const TVec4<float> forward = DroneRow(vehicle, 2);
    // Distances are compared as squares, which spares a root; both limits count as inside the
    // range.
    const float minSq = config.track_minDist * config.track_minDist;
    const float maxSq = config.track_maxDist * config.track_maxDist;
    const TVec4<float>* best = nullptr;
    float bestSq = 0.0f;
    for (const TVec4<float>& s : spots) {
        const TVec4<float> d = Vec4Sub(s, p);
        const float q = LengthSquared(d);
        // A spot on the vehicle has no direction (NaN): never ahead.
        if (!(Dot(d, forward) / std::sqrt(q) >= 0.0f)) continue;
        if (q < minSq || q > maxSq) continue;
        // On equal distances the earlier spot in the list wins.
        if (best && !(q < bestSq)) continue;
        // The ray comes last, so spots that are behind, out of range or farther than the best so
        // far cost no trace.
        if (OnlookerRay(context, s, p)) continue;
        best = &s;
        bestSq = q;
    }
    if (!best) {
        tqLogInfoIf(s_log, "Failed to find a suitable position!\n");
        return false;
    }
    tqLogInfoIf(s_log, "Found a suitable position (%.3f, %.3f, %.3f)\n", double(best->x), double(best->y),
                double(best->z));
    TakeSpot(*best);
    return true;
}

bool Track::PickRandomSpot(const Mat4& vehicle, const UpdateContext& context) {
    const TVec4<float> up = DroneRow(vehicle, 1);
    const TVec4<float> forward = DroneRow(vehicle, 2);
    const TVec4<float>& p = vehicle.rows[3];
    TVec4<float> top = Vec4Mad(p, up, 8.0f);
    // top is 8 units above the vehicle, or the point where static geometry cuts that line, so
    // under a low roof the search starts at the roof and not beyond it.
    OnlookerRay(context, p, top, &top);

    const float a1 = 2.0f * RandUnit() - 1.0f;
    const float a2 = 2.0f * RandUnit() - 1.0f;
    const float a3 = 2.0f * RandUnit() - 1.0f;
    const TVec4<float> u = NormalizeOr({a3, a2, a1, 0.0f}, {});
    // For forward (0, 0, 1) and up (0, 1, 0) this is (0, 0.18, 0.9), about 11 degrees above level.
    // The random vector, at most 0.1 long, then only nudges it.
    const TVec4<float> ahead = Vec4Scale(Vec4Mad(forward, up, 0.2f), 0.9f);
    const TVec4<float> dir = NormalizeOr(Vec4Mad(ahead, u, 0.1f), forward);
    // The + 1 rules out a reach of zero: a Rand() of 27 gives 7 + 1 = 8, so 1600 units.
    const float reach = float(Rand() % 10 + 1) * 200.0f;

    const TVec4<float> end = Vec4Mad(top, dir, reach);
    TVec4<float> spot = end, normal;
    // When something is hit, the spot backs off 3 units along the surface normal, so the camera
    // doesn't stand in the wall.
    if (OnlookerRay(context, top, end, &spot, &normal)) spot = Vec4Mad(spot, normal, 3.0f);
    spot.y = Max(spot.y, context.m_seaLevel + 10.0f);
    // The line of sight is tested from the final spot, after the back-off and the sea level limit
    // have moved it. A blocked try leaves the mode at Picking, so the next update draws a new one.
    if (OnlookerRay(context, spot, p)) return false;
    TakeSpot(spot);
    return true;
}

void Track::Update(float dt, const UpdateContext& context, const CameraConfig& config) {
    if (!BeginUpdate(context, config)) return;
    VehiclePhysicsResult body;
    ReadVehicle(context, m_vehicle, body);
    const Mat4& t = body.transform;
    const TVec4<float>& p = t.rows[3];
    m_aimSpring.m_target = p;

    bool occlusionTest = false;
    switch (m_mode) {
        case Picking: {
            // The view stays black for as long as no spot is found.
            m_blackout = 0.0f;
            // The order is the preference: headset markers, ordinary markers, then a random try.
            // The first success has already called TakeSpot, so m_position below is the new spot.
            const bool picked = (m_vr && PickSpot(m_vrSpots, t, context, config)) ||
                                PickSpot(m_spots, t, context, config) || PickRandomSpot(t, context);
            if (picked) {
                m_active = false;
                // A headset keeps a fixed, level look direction.
                if (m_vr) m_target = {p.x, m_position.y, p.z, p.w};
            }
            break;
        }
        case FadingIn:
            // The fade runs at 2 per second, half a second from black to full: with dt 0.1 the
            // blackout rises by 0.2 a call.
            m_blackout = m_blackout + 2.0f * dt < 1.0f ? m_blackout + 2.0f * dt : 1.0f;
            if (m_blackout >= 1.0f)
                m_mode = In;
            else
                occlusionTest = true;
            break;
        case In:
            m_blackout = 1.0f;
            occlusionTest = true;
            break;
        case FadingOut:
            // No occlusion test runs here, so a vehicle that comes back into view doesn't stop the
            // fade. It starts from the current blackout, which may be below 1 if FadingIn was cut
            // short.
            m_blackout = m_blackout - 2.0f * dt > 0.0f ? m_blackout - 2.0f * dt : 0.0f;
            if (m_blackout <= 0.0f) m_mode = Picking;
            break;
        default:
            tqAssertMsg(false, "m_mode >= 0 && m_mode <= 3");
            m_mode = Picking;
            break;
    }
    if (occlusionTest) {
        // The timer measures unbroken hiding, as one clear ray sets it back to 0. The limit has to
        // be exceeded: at 1 second and dt 0.5, two hidden updates reach 1.0 and the third starts
        // the fade.
        if (OnlookerRay(context, m_position, p)) {
            SetOcclusionTimer(OcclusionTimer() + dt);
            if (OcclusionTimer() > config.track_occulsionTime) m_mode = FadingOut;
        } else if (OcclusionTimer() > 0.0f) {
            SetOcclusionTimer(0.0f);
        }
    }

    m_far = 100.0f;
    m_near = 1.0f;
    const float q = LengthSquared(Vec4Sub(m_position, Vec4Add(p, DroneRow(t, 1))));
    // The constants set where the angle settles, 0.03 / 0.002 = 15 when the vehicle is more than
    // 50 units away and 0.08 / 0.002 = 40 when nearer. From 70, one far step gives 69.86 + 0.03 =
    // 69.89, whatever dt is.
    m_fov = 0.998f * m_fov + (q > 2500.0f ? 0.03f : 0.08f);
    // With a headset the aim stays where Picking put it, and the spring isn't advanced.
    if (!m_vr) m_target = m_aimSpring.Update(dt);
    m_up = {0.0f, 1.0f, 0.0f, 0.0f};
    m_collide = false;
}

void Track::DrawEditor(const DevCamera& devCamera, GameVehicleSystem* vehicles) {
    int mode = m_mode;
    if (ImGui::Combo("Mode", &mode, kModeNames, 4) && mode >= Picking && mode <= FadingOut) m_mode = mode;
    TVec4<float>* const points[2] = {&m_position, &m_target};
    const char* const labels[2] = {"Position", "Target"};
    for (u32 i = 0; i < 2; ++i) {
        ImGui::PushID(int(i));
        ImGui::InputFloat3(labels[i], &points[i]->x, "%.3f");
        ImGui::SameLine();
        if (ImGui::Button("Set from dev camera") && vehicles && m_vehicle != GameVehicleId()) {
            const TVec4<float>& at = devCamera.m_position;
            *points[i] = {at.x, at.y, at.z, points[i]->w};
        }
        ImGui::PopID();
    }
    if (ImGui::InputFloat3("Up", &m_up.x, "%.3f")) m_up = NormalizeOr(m_up, {0.0f, 1.0f, 0.0f, 0.0f});
    float timer = OcclusionTimer();
    if (ImGui::InputFloat("Occlusion Timer", &timer, 0.0f, 0.0f, "%.3f")) SetOcclusionTimer(timer);
    ImGui::SliderFloat("FOV", &m_fov, 1.0f, 170.0f, "%.3f");
    ImGui::Checkbox("VR", &m_vr);
    // Without a headset Update overwrites m_target from the spring, so an aim edited by hand takes
    // effect through this button, which restarts the spring from that point.
    if (ImGui::Button("Reset Target PID")) OnlookerRestSpring(m_aimSpring, m_target);
}

}  // namespace tavik::camera::motion
