/*
 * Picks one camera motion per frame from the chosen mode and the game situation, fades between
 * motions by weight and writes the resulting view matrix. Update settles the mode, activates
 * motions that need a fresh start, lets ChangeActiveMode start the blends, steps the motions that
 * count, combines their states and has TestEyeRay pull the eye in front of obstacles. That order
 * matters, since each stage reads what the one before it set. m_activeMode is the mode the weights
 * are heading for and m_lastMode the one the previous update ended with; comparing against them is
 * how a change is noticed.
 */
#include "camera/camera.h"

#include <cmath>

#include "camera/motion_drone.h"
#include "camera/motion_hardpoint.h"
#include "camera/motion_hero.h"
#include "camera/motion_replay_mixer.h"
#include "camera/motion_simple.h"
#include "camera/motion_third_person.h"
#include "config/startup_options.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/profile.h"
#include "tavik/phys/physics_scene.h"
#include "vehicle/game_vehicle.h"

namespace tavik {

namespace {

// Durations for Motion::BlendTo. ChangeActiveMode chooses among the first three, and
// EnterCountdown uses the last for the cockpit.
constexpr float kCameraBlendToHero = 5.0f;
constexpr float kCameraBlendFromPreRace = 3.0f;
constexpr float kCameraBlendDefault = 1.0f;
constexpr float kCameraCountdownCockpitBlend = 5.0f;

// Weight set at once, no blend running.
void SetCameraWeightNow(camera::Motion* m, float weight) {
    if (!m) return;
    // Start, end and current weight are made equal and the duration 0, so the test time < duration
    // is false and no old blend can pull the weight away again.
    m->m_weight = m->m_blendFrom = m->m_blendTo = weight;
    m->m_blendTime = m->m_blendDuration = 0.0f;
}

// Lets ChangeActiveMode leave a blend alone that already heads for the wanted weight, instead of
// restarting it. Exact comparison works because the targets passed in are the literals 0 and 1.
bool CameraBlendRunsTowards(const camera::Motion& m, float to) {
    return m.m_blendTo == to && m.m_blendTime < m.m_blendDuration;
}

void ActivateCameraMotion(camera::Motion* m, const camera::UpdateContext& context, const CameraConfig& config) {
    if (m) m->Activate(context, config);
}

}  // namespace

Camera::Camera(Scope& scope, const camera::motion::HeroShotList* heroShots, GameVehicleId target,
               CameraTarget* viewportTarget, bool fixedThirdPerson, VrDevice* vr)
    : m_motions(scope.New<camera::Motion*[]>(Mode_MAX), Mode_MAX),
      m_vr(vr != nullptr),
      m_target(target),
      m_fixedThirdPerson(fixedThirdPerson) {
    // The condition groups as (m_vr or arcade): either one starts in the cockpit.
    m_mode = m_vr || GetStartupOptions().arcade ? Mode_Cockpit : Mode_ThirdPerson;
    // Set once here, because Update rewrites only the eye, look-at and pivot of this target.
    m_heldInAirTarget.m_fov = 66.0f;

    // Creation order is part of the scope's destructor order.
    if (fixedThirdPerson) {
        // In this variant the third-person slot follows viewportTarget instead of chasing the
        // vehicle, and EnterCountdown leaves out the swoop from above.
        camera::motion::Fixed* fixed = scope.New<camera::motion::Fixed>(viewportTarget);
        fixed->m_name = "Third person";
        m_motions[Mode_ThirdPerson] = fixed;
    } else {
        m_motions[Mode_ThirdPerson] = scope.New<camera::motion::ThirdPerson>(target);
    }
    m_motions[Mode_Cockpit] =
        scope.New<camera::motion::Hardpoint>(target, camera::motion::kCockpitOffset, camera::motion::Hardpoint::Cockpit, "Cockpit");
    m_motions[Mode_Bonnet] =
        scope.New<camera::motion::Hardpoint>(target, camera::motion::kBonnetOffset, camera::motion::Hardpoint::Bonnet, "Bonnet");
    m_motions[Mode_Bumper] =
        scope.New<camera::motion::Hardpoint>(target, camera::motion::kBumperOffset, camera::motion::Hardpoint::Bumper, "Bumper");
    // Hero and Racing are the same class over the same shot list and differ only in the last
    // argument and the name.
    m_motions[Mode_Hero] = scope.New<camera::motion::Hero>(heroShots, target, 0.0f);
    m_motions[Mode_Hero]->m_name = "Hero";
    m_motions[Mode_Racing] = scope.New<camera::motion::Hero>(heroShots, target, 4.0f);
    m_motions[Mode_Racing]->m_name = "Racing";
    m_motions[Mode_Drone] = scope.New<camera::motion::Drone>(target);
    m_motions[Mode_Drone]->m_name = "Drone";
    // The sea level reaches the motions through the update context; none is
    // known while the scene is being built.
    m_motions[Mode_Track] = scope.New<camera::motion::Track>(target);
    m_motions[Mode_Track]->m_name = "Track";
    m_motions[Mode_Orbit] = scope.New<camera::motion::Orbit>(target);
    m_motions[Mode_Orbit]->m_name = "Orbit";
    m_motions[Mode_ReplayMixer] = scope.New<camera::motion::ReplayMixer>(scope, target);
    m_motions[Mode_ReplayMixer]->m_name = "ReplayMixer";
    m_motions[Mode_Menu] = scope.New<camera::motion::Menu>(scope, viewportTarget);
    m_motions[Mode_Menu]->m_name = "Menu";
    m_motions[Mode_LookAt] = scope.New<camera::motion::LookAt>(viewportTarget);
    m_motions[Mode_LookAt]->m_name = "LookAt";
    m_motions[Mode_TrackSpline] = scope.New<camera::motion::TrackSpline>();
    m_motions[Mode_TrackSpline]->m_name = "TrackSpline";
    // Gets the address of this camera's own target, which EnterCountdown fills before it switches
    // to the mode. The held-in-air motion below works the same way, with Update filling its
    // target.
    m_motions[Mode_PreRace] = scope.New<camera::motion::Fixed>(&m_preRaceTarget);
    m_motions[Mode_PreRace]->m_name = "Pre race";
    m_motions[Mode_HeldInAir] = scope.New<camera::motion::Fixed>(&m_heldInAirTarget);
    m_motions[Mode_HeldInAir]->m_name = "Held in air";

    // Hero alone starts with weight, so there is a view to show and to fade from before any mode
    // has been chosen.
    for (s32 i = 0; i < Mode_MAX; ++i) SetCameraWeightNow(m_motions[u32(i)], i == Mode_Hero ? 1.0f : 0.0f);
}

void Camera::SetTarget(GameVehicleId vehicle, s32, s32 motionIndex) {
    // An empty id leaves m_target as it was but is still passed on to the motions below. A
    // negative motionIndex addresses all of them, any other value just that one.
    if (vehicle != GameVehicleId() && vehicle != m_target) m_target = vehicle;
    if (motionIndex < 0) {
        for (camera::Motion* m : Motions())
            if (m) m->SetTarget(vehicle, nullptr);
    } else if (camera::Motion* m = GetMotion(motionIndex)) {
        m->SetTarget(vehicle, nullptr);
    }
}

void Camera::EnterCountdown(const VehiclePhysicsResult& body, s32& mode) {
    if (m_vr || GetStartupOptions().arcade) {
        // Runs on every countdown frame, but the switch happens only on the first, when another
        // mode is still active.
        if (m_activeMode != Mode_Cockpit) {
            SetCameraWeightNow(GetMotion(m_activeMode), 0.0f);
            camera::Motion* cockpit = m_motions[Mode_Cockpit];
            SetCameraWeightNow(cockpit, 0.0f);
            // With both members already on the cockpit, Update sees no mode change later in this
            // frame, so ChangeActiveMode returns early and does not replace the blend started
            // here.
            m_lastMode = m_activeMode = Mode_Cockpit;
            if (cockpit) cockpit->BlendTo(1.0f, kCameraCountdownCockpitBlend);
        }
        mode = Mode_Cockpit;
        return;
    }
    mode = Mode_ThirdPerson;
    // Once the chase view is active the cut has been made; without this return every countdown
    // frame would jump back up.
    if (m_activeMode == Mode_ThirdPerson) return;
    if (!m_fixedThirdPerson) {
        // Cut to a view from high above that the blend to the chase view
        // swoops down from.
        SetCameraWeightNow(GetMotion(m_activeMode), 0.0f);
        SetCameraWeightNow(m_motions[Mode_PreRace], 1.0f);
        // Posing as the active mode makes ChangeActiveMode, called later in the same update, fade
        // from here to the chase view with kCameraBlendFromPreRace.
        m_lastMode = m_activeMode = Mode_PreRace;
        const TVec4<float>& x = body.transform[0];
        const TVec4<float>& y = body.transform[1];
        const TVec4<float>& z = body.transform[2];
        const TVec4<float>& t = body.transform[3];
        const TVec4<float> side = camera::Vec4Mad(t, x, 0.2f);
        // Offsets run along the vehicle's own axes. For an unrotated vehicle at the origin the eye
        // is at (0.2, 20, 8) and looks at (0.2, 0.3, 1), steeply down.
        m_preRaceTarget.m_eye = camera::Vec4Mad(camera::Vec4Mad(side, z, 8.0f), y, 20.0f);
        m_preRaceTarget.m_lookAt = camera::Vec4Mad(camera::Vec4Mad(side, z, 1.0f), y, 0.3f);
        m_preRaceTarget.m_pivot = t;
        m_preRaceTarget.m_fov = 3.0f;
        m_preRaceTarget.m_driftAmplitude = 0.0f;
        m_preRaceTarget.m_cut = false;
    }
    // The caller activates the chase view once the cut is placed.
}

void Camera::ChangeActiveMode(s32 mode, bool& continuity) {
    if (mode == m_activeMode) return;
    continuity = false;
    camera::Motion* from = GetMotion(m_activeMode);
    camera::Motion* to = GetMotion(mode);
    // The destination is tested before the origin: leaving the pre-race view for Hero takes 5, for
    // the menu 0, and for the chase view 3.
    float e = kCameraBlendDefault;
    if (mode == Mode_Hero)
        e = kCameraBlendToHero;
    else if (mode == Mode_Menu || mode == Mode_LookAt)
        e = 0.0f;
    else if (m_activeMode == Mode_PreRace)
        e = kCameraBlendFromPreRace;
    // If either side cannot blend, the change becomes a cut, whatever duration was chosen above.
    if ((from && !from->CanBlend()) || (to && !to->CanBlend())) e = 0.0f;

    // Only the motion being left and the one being entered are touched. One still fading out from
    // an earlier change keeps its blend, so three can carry weight for a while.
    if (from) {
        if (e == 0.0f)
            SetCameraWeightNow(from, 0.0f);
        else if (!CameraBlendRunsTowards(*from, 0.0f))
            from->BlendTo(0.0f, e);
    }
    m_activeMode = mode;
    if (to) {
        if (e == 0.0f)
            SetCameraWeightNow(to, 1.0f);
        else if (!CameraBlendRunsTowards(*to, 1.0f))
            to->BlendTo(1.0f, e);
    }
    m_blend.SetActiveMode(m_activeMode);
}

void Camera::TestEyeRay(const camera::UpdateContext& context, s32 mode, camera::State& state) const {
    const camera::Motion* m = GetMotion(mode);
    // The ray starts at the vehicle this motion follows, which SetTarget can make different from
    // m_target.
    const GameVehicleId id = m ? m->GetTarget() : GameVehicleId();
    const PhysicsScene* scene = context.m_physicsScene.Get();
    if (!state.m_collide || !m_collisionTest || id == GameVehicleId() || !scene) return;
    VehiclePhysicsResult body;
    camera::ReadVehicle(context, id, body);
    // The start is raised 0.5 along the vehicle's up axis from its origin.
    const TVec4<float> k = camera::Vec4Mad(body.transform[3], body.transform[1], 0.5f);
    const TVec4<float> d = Vec4Sub(state.m_position, k);
    const float length = Length(d);
    // An eye at the ray's start has no direction to back off along.
    if (!(length > 0.0f) || !std::isfinite(length)) return;
    RayTraceQuery q;
    q.start[0] = k.x, q.start[1] = k.y, q.start[2] = k.z;
    q.end[0] = state.m_position.x, q.end[1] = state.m_position.y, q.end[2] = state.m_position.z;
    float hit[3] = {};
    q.outPosition = hit;
    q.ignoreCollisionGroups = context.m_collisionFilter | camera::kStaticOnlyFilter;
    if (!scene->RayTrace(q)) return;
    // Scales d to a length of 2, the distance kept from the hit. With the start at z = 0, the eye
    // at z = 10 and a hit at z = 6, back is 0.2 and the eye moves to 6 - 0.2 * 10 = 4.
    const float back = 2.0f / length;
    state.m_position.x = hit[0] - back * d.x;
    state.m_position.y = hit[1] - back * d.y;
    state.m_position.z = hit[2] - back * d.z;
}

Mat4& Camera::Update(Mat4& out, float dt, camera::UpdateContext& context, bool resetAll, const CameraConfig& config,
                     bool& continuity) {
    // Without a target the caller gets the identity, and the stored transform, modes and blends
    // stay as they are.
    if (m_target == GameVehicleId()) {
        out = Mat4Identity();
        return out;
    }
    tqPROFILE_ZONE("Camera_Update");
    // Must be taken before m_transform is overwritten below, so that the motions can see last
    // frame's view.
    context.m_previousCamera = m_transform;
    VehiclePhysicsResult body;
    if (const GameVehicleSystem* vehicles = context.m_vehicleSystem.Get())
        if (const VehiclePhysicsResult* r = vehicles->GetPhysicsResult(m_target)) body = *r;

    // Situations override only this local copy. m_mode keeps the chosen view, which returns by
    // itself when the situation ends.
    s32 c = m_mode;
    // The mode indexes the motions: one outside them falls back to the chase view.
    if (!tqVerifyMsg(c >= 0 && c < Mode_MAX, "mode >= 0 && mode < Mode_MAX")) c = Mode_ThirdPerson;

    // Cleared in situations that manage their own start; there resetAll is ignored and only the
    // mode change below is handled.
    bool checkReset = true;
    switch (context.m_state) {
        case 0:
            c = Mode_Menu;
            break;
        case 1:
        case 3:
            c = Mode_Hero;
            checkReset = false;
            break;
        case 2:
            c = Mode_Orbit;
            checkReset = false;
            break;
        case camera::kSituationCountdown:
            EnterCountdown(body, c);
            // Has to follow EnterCountdown, which may just have moved m_activeMode to the pre-race
            // view. ChangeActiveMode makes the chase view active later in this update, so the
            // activation happens once per countdown.
            if (c == Mode_ThirdPerson && m_activeMode != Mode_ThirdPerson)
                ActivateCameraMotion(m_motions[Mode_ThirdPerson], context, config);
            checkReset = false;
            break;
        case 6: {
            const Mat4& held = context.m_heldTransform;
            m_heldInAirTarget.m_eye = held[3];
            // Looks from the held position along its forward row: position (1, 2, 3) with forward
            // (0, 0, 1) gives a look-at of (1, 2, 4).
            m_heldInAirTarget.m_lookAt = m_heldInAirTarget.m_pivot = Vec4Add(held[2], held[3]);
            // Activated only on entry, and after the target has been filled, so that the motion
            // starts from the current placement.
            if (m_lastMode != Mode_HeldInAir) ActivateCameraMotion(m_motions[Mode_HeldInAir], context, config);
            c = Mode_HeldInAir;
            break;
        }
        case 7:
            c = Mode_ReplayMixer;
            break;
        default:
            break;
    }

    if (checkReset && resetAll) {
        // Update only ever clears continuity and never sets it, so the caller's value survives
        // when nothing was cut.
        continuity = false;
        for (camera::Motion* m : Motions()) ActivateCameraMotion(m, context, config);
    } else if (c != m_lastMode) {
        continuity = false;
        if (c == Mode_ReplayMixer) {
            if (auto* mixer = static_cast<camera::motion::ReplayMixer*>(m_motions[Mode_ReplayMixer])) mixer->m_reset = true;
            ActivateCameraMotion(m_motions[Mode_ReplayMixer], context, config);
        }
        if (c == Mode_Hero) ActivateCameraMotion(m_motions[Mode_Hero], context, config);
    }

    // Comes after the activations, so a motion that gains weight here has already been restarted.
    ChangeActiveMode(c, continuity);

    for (camera::Motion* m : Motions()) {
        tqPROFILE_ZONE("MotionUpdate");
        // A motion that begins to fade in still has weight 0, so the weight alone would skip it
        // for good; the running blend keeps it stepping.
        if (!m || (m->m_weight == 0.0f && !(m->m_blendTime < m->m_blendDuration))) continue;
        m->m_vr = m_vr;
        m->Step(dt, context, config);
    }

    m_blend.m_referenceAxis = body.transform[2];
    m_blend.m_hardCut = m_vr;
    const ArrayView<camera::Motion* const> motions = Motions();
    camera::State s;
    if (m_vr)
        camera::DominantState(s, motions);
    else
        camera::BlendStates(s, motions, m_blend);

    // Moves only the eye, so it has to come before the view direction is worked out from eye and
    // target.
    TestEyeRay(context, c, s);

    const TVec4<float> diff = Vec4Sub(s.m_target, s.m_position);
    const float length = Length(diff);
    // Stays in use when eye and target coincide or the distance is NaN, which avoids a division by
    // zero.
    TVec4<float> f{0.0f, 0.0f, 1.0f, 0.0f};
    if (length > 0.0f) f = {diff.x / length, diff.y / length, diff.z / length, diff.w / length};
    // Rebuilds up at a right angle to the view direction. With up (0, 1, 0) and f (0, 0, 1), right
    // is (1, 0, 0) and up comes out as (0, 1, 0) again.
    const TVec4<float> right = Cross(s.m_up, f);
    const TVec4<float> up = Cross(f, right);
    m_transform[0] = {right.x, right.y, right.z, 0.0f};
    m_transform[1] = {up.x, up.y, up.z, 0.0f};
    m_transform[2] = f;
    m_transform[3] = s.m_position;
    m_fov = s.m_fov;
    m_blackout = s.m_blackout;
    m_edgeFade = s.m_edgeFade;
    m_onCameraPoint = s.m_onCameraPoint;
    m_viewIndex = s.m_viewIndex;
    if (!s.m_active) continuity = false;
    // Stores the mode actually used, overrides included, so the next update compares with what was
    // shown and not with m_mode.
    m_lastMode = c;
    // m_transform becomes the next frame's m_previousCamera, so a NaN left here could feed back
    // into the motions and stay.
    for (TVec4<float>& row : m_transform.rows)
        for (float* v : {&row.x, &row.y, &row.z, &row.w})
            if (std::isnan(*v)) *v = 0.0f;
    out = m_transform;
    return out;
}

}  // namespace tavik
