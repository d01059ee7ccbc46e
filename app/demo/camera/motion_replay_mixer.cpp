/*
 * Runs a track motion and an orbit motion side by side and shows one of them. Each Update steps
 * both, copies the pose of the current child, applies the fades, and only then decides on a cut,
 * so a newly chosen child is first shown by the following Update. Target changes only raise a
 * reset flag, which the next Update turns into a fresh track shot.
 */
#include "camera/motion_replay_mixer.h"

#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"

namespace tavik::camera::motion {

ReplayMixer::ReplayMixer(Scope& scope, GameVehicleId vehicle) : VehicleMotion("ReplayMixer", vehicle) {
    m_orbit = scope.New<Orbit>(vehicle);
    m_track = scope.New<Track>(vehicle);
}

Motion& ReplayMixer::Current() const {
    if (m_useTrack) return *m_track;
    return *m_orbit;
}

GameVehicleId ReplayMixer::GetTarget() const { return Current().GetTarget(); }

void ReplayMixer::Activate(const UpdateContext& context, const CameraConfig& config) {
    m_shotTime = 0.0f;
    m_shotLength = 5.0f;
    m_useTrack = true;
    m_track->SetTarget(m_followSecondary ? m_secondary : m_vehicle, nullptr);
    m_track->Activate(context, config);
}

void ReplayMixer::SetTarget(GameVehicleId vehicle, CameraTarget* second) {
    // An empty or unchanged id starts no new shot, yet it is still passed on to the children
    // below.
    if (vehicle != GameVehicleId() && vehicle != m_vehicle) {
        m_vehicle = vehicle;
        m_reset = true;
    }
    if (!m_followSecondary) m_track->SetTarget(vehicle, second);
    m_orbit->SetTarget(vehicle, second);
}

void ReplayMixer::SetSecondaryTarget(GameVehicleId vehicle) {
    if (vehicle == GameVehicleId() || vehicle == m_secondary) return;
    m_secondary = vehicle;
    m_reset = true;
    if (m_followSecondary) m_track->SetTarget(vehicle, nullptr);
    m_orbit->SetTarget(vehicle, nullptr);
}

void ReplayMixer::Update(float dt, const UpdateContext& context, const CameraConfig& config) {
    // The restart waits until here because Activate needs the context and config, which the target
    // setters do not get.
    if (m_reset) {
        m_reset = false;
        m_active = false;
        Activate(context, config);
    }
    m_track->m_vr = m_vr;
    m_orbit->m_vr = m_vr;
    m_track->Step(dt, context, config);
    m_orbit->Step(dt, context, config);

    // The mixer's own blend weight is the camera's, not a child's.
    const float weight = m_weight;
    const Motion& child = Current();
    m_position = child.m_position;
    m_target = child.m_target;
    m_up = child.m_up;
    m_fov = child.m_fov;
    m_near = child.m_near;
    m_far = child.m_far;
    m_blackout = child.m_blackout;
    m_edgeFade = child.m_edgeFade;
    m_reserved = child.m_reserved;
    m_timer = child.m_timer;
    m_active = child.m_active;
    m_onCameraPoint = child.m_onCameraPoint;
    m_viewIndex = child.m_viewIndex;
    m_collide = child.m_collide;

    // The fades multiply the child's own value: 0.25 seconds in gives half. Only orbit shots fade
    // out, since a track shot ends when its child does and not at a known time.
    const float t = m_shotTime;
    const float fadeOutStart = m_shotLength - 0.5f;
    if (t < 0.5f)
        m_blackout *= 2.0f * t;
    else if (!m_useTrack && t > fadeOutStart)
        m_blackout *= 1.0f - 2.0f * (t - fadeOutStart);
    m_shotTime += dt;

    const float trackChance = config.replaymixer_trackPercentage * 0.01f;
    tqAssertMsg(0.0f <= trackChance, "0.0f <= trackChance");
    tqAssertMsg(1.0f >= trackChance, "1.0f >= trackChance");
    const bool wantTrack = m_vr || RandUnit() < trackChance;

    bool nextIsTrack = config.replaymixer_avoidOrbitCamera || wantTrack;
    bool cut = false, trackLost = false;
    if (m_useTrack) {
        // A track motion back in Picking has ended its shot, so cut at once. Without m_vr the
        // orbit always takes over here, even when the config avoids it.
        if (m_track->m_mode == Track::Picking) {
            trackLost = cut = true;
            nextIsTrack = nextIsTrack && m_vr;
        }
    } else {
        cut = m_shotTime > m_shotLength;
    }

    const GameVehicleId followed = Current().GetTarget();
    VehiclePhysicsResult body;
    ReadVehicle(context, followed, body);
    const bool grounded = body.wheelsOnGround != 0;
    if (grounded) {
        m_airTimer = 0.0f;
    } else if (!m_useTrack && !IsTargetAirborne(context, followed)) {
        // Counts time off the ground in an orbit shot while IsTargetAirborne says no. Past 0.75
        // seconds the shot jumps to its last half second, and the cut follows once the fade has
        // run. Landing before that clears the timer, and the random choice stands again.
        m_airTimer += dt;
        if (m_airTimer > 0.75f) {
            // Fade out now and cut to the track camera.
            if (m_shotTime < fadeOutStart) m_shotTime = fadeOutStart;
            nextIsTrack = true;
        }
    }

    if (cut) {
        m_shotTime = 0.0f;
        if (!grounded && !trackLost) nextIsTrack = true;
        m_useTrack = nextIsTrack;
        if (m_useTrack) {
            // Flipped at each cut to a track shot, which makes successive track shots alternate
            // between the two vehicles.
            m_followSecondary = !m_followSecondary;
            m_track->SetTarget(m_followSecondary ? m_secondary : m_vehicle, nullptr);
            m_track->Activate(context, config);
        } else {
            // Makes the orbit pick a new heading and distance at its next update.
            m_orbit->m_reset = true;
        }
        const float minDuration = config.replaymixer_orbitMinShotDuration;
        const float maxDuration = config.replaymixer_orbitMaxShotDuration;
        tqAssertMsg(0.0f < minDuration, "0.0f < minDuration");
        tqAssertMsg(minDuration <= maxDuration, "minDuration <= maxDuration");
        // Limits of 4 and 8 with a draw of 0.5 give 6 seconds. A length is drawn for track shots
        // too, but does not end them.
        m_shotLength = minDuration + RandUnit() * (maxDuration - minDuration);
    }

    m_weight = weight;
    m_collide = false;
}

}  // namespace tavik::camera::motion
