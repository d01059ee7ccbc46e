/*
 * Builds the chase camera's eye, target, up vector and field of view from the followed vehicle's
 * state. Update first settles whether the vehicle is driving, gliding or crashing, and that choice
 * sets the targets of the springs for direction, up, distance and height. The sprung values give a
 * pivot and an eye behind it, which is blended with a crash point, tested against walls and then
 * shaken. Activate leaves a flag that makes the next Update call ResetState before it reads the
 * springs. m_camPos, m_lastVelocity and the spring positions carry over between updates, so the
 * order of steps matters.
 */
#include "camera/motion_third_person.h"

#include <cmath>

#include "tavik/core/math/random.h"
#include "tavik/phys/physics_scene.h"

namespace tavik::camera::motion {

namespace {

constexpr float kTwoPiThird = 6.2831855f;

void InitChaseSpring(Spring4& s, float stiffness, float damping) {
    s.m_stiffness = stiffness;
    s.m_damping = damping;
}
void InitChaseSpring1(Spring1& s, float stiffness, float damping) {
    s.m_stiffness = stiffness;
    s.m_damping = damping;
}

// Rows 0, 1 and 2 serve as the vehicle's right, up and forward axes and row 3 as its position. The
// w of 0 keeps an axis from carrying a position's w into sums.
TVec4<float> ChaseRow(const Mat4& m, u32 i) { return {m.rows[i].x, m.rows[i].y, m.rows[i].z, 0.0f}; }

}  // namespace

ThirdPerson::ThirdPerson(GameVehicleId vehicle) : VehicleMotion("Third Person", vehicle) {
    // Most dampings here are 2 * sqrt(stiffness), the critical value for a unit mass: 2 * sqrt(55)
    // is about 14.83. Jostle has a quarter of that and boost shake half, so these two swing past
    // their target before they settle.
    InitChaseSpring(m_directionSpring, 55.0f, 14.8323965f);
    InitChaseSpring(m_upSpring, 14.0f, 7.483315f);
    InitChaseSpring(m_pitchRateSpring, 5.0f, 4.472136f);
    InitChaseSpring(m_jostleSpring, 1000.0f, 15.811388f);
    InitChaseSpring(m_boostShakeSpring, 40.0f, 6.3245554f);
    InitChaseSpring(m_boostTiltSpring, 5.0f, 4.472136f);
    InitChaseSpring1(m_distance, 3.0f, 3.4641016f);
    InitChaseSpring1(m_height, 20.0f, 8.944272f);
    InitChaseSpring1(m_lookVelocityBlend, 20.0f, 8.944272f);
    InitChaseSpring1(m_crashBlend, 3.0f, 3.4641016f);
}

void ThirdPerson::Activate(const UpdateContext&, const CameraConfig&) { m_reset = true; }

// Starts the direction and up springs on the vehicle's own axes, so the view does not swing in
// from an old pose. m_camPos, m_smoothedFov, m_grounded and the vibration state are not touched
// and carry over.
void ThirdPerson::ResetState(const VehiclePhysicsResult& body, const CameraConfig& config) {
    ResetSpring(m_jostleSpring, {});
    ResetSpring(m_boostShakeSpring, {});
    ResetSpring(m_boostTiltSpring, {});
    ResetSpring(m_directionSpring, ChaseRow(body.transform, 2));
    ResetSpring(m_upSpring, ChaseRow(body.transform, 1));
    ResetSpring(m_pitchRateSpring, {});
    m_distance.Reset(config.thirdperson_cameraDistance_normal);
    m_height.Reset(config.thirdperson_cameraHeight);
    m_lookVelocityBlend.Reset(1.0f);
    m_crashBlend.Reset(0.0f);
    m_crashTimer = 0.0f;
    m_stable = true;
    // Equal to the velocity Update is about to use, so the first jostle kick after a reset is
    // zero.
    m_lastVelocity = Direction(body.velocity);
    // These stiffnesses are read from the configuration here and not in Update, so a changed value
    // takes effect at the next reset. The direction spring's stiffness is recomputed in each
    // update.
    m_distance.SetStiffness(config.thirdperson_cameraDistance_spring_stiffness);
    m_crashBlend.SetStiffness(config.thirdperson_crashMode_transitionSpring_stiffness);
    SetCriticalStiffness(m_upSpring, config.thirdperson_upSpring_stiffness);
    m_lookVelocityBlend.SetStiffness(config.thirdperson_lookTowardVelocity_stiffness);
    SetCriticalStiffness(m_jostleSpring, config.thirdperson_jostle_stiffness, config.thirdperson_jostle_dampingFactor);
}

void ThirdPerson::Update(float dt, const UpdateContext& context, const CameraConfig& config) {
    // Without a vehicle the last camera stays as it is, and a pending reset waits.
    if (m_vehicle == GameVehicleId()) return;
    VehiclePhysicsResult body;
    // hasBody guards just the boost block and the vibration amplitude; the other steps use body
    // whatever the read returned.
    const bool hasBody = ReadVehicle(context, m_vehicle, body);
    const s32 wheels = body.wheelsOnGround;
    // Eased instead of switched, so shake and vibration fade in on landing and out on take-off.
    m_grounded = DampTowards(m_grounded, wheels != 0 ? 1.0f : 0.0f, 10.0f * dt);

    if (m_reset) {
        m_reset = false;
        m_active = false;
        ResetState(body, config);
    }

    const TVec4<float> right = ChaseRow(body.transform, 0);
    const TVec4<float> up = ChaseRow(body.transform, 1);
    const TVec4<float> forward = ChaseRow(body.transform, 2);
    const TVec4<float> pos = body.transform.rows[3];
    const TVec4<float> vel = Direction(body.velocity);
    const TVec4<float> angular = Direction(body.avelocity);
    const s32 situation = context.m_state;
    const bool gliding = IsTargetAirborne(context, m_vehicle);
    const float speed = Length(vel);

    // 4. Which way to look.
    const TVec4<float> travel = speed > 0.0f ? Vec4Scale(vel, 1.0f / speed) : forward;
    // vel is not normalized, so the 0.3 is a forward speed and not a cosine. A stable vehicle that
    // stands or reverses, say at -5, is viewed along its body; otherwise the camera would turn
    // round to face the reverse travel.
    const bool alongBody = situation == kSituationCountdown || (m_stable && Dot(forward, vel) < 0.3f);
    const TVec4<float> chosen = alongBody ? forward : travel;

    // 5. Crash timing.
    if (wheels == 0 && !gliding && situation == kSituationRacing) {
        // One timer serves both changes of m_stable. A stable vehicle counts time with no wheel
        // down while not gliding: with a delay of 0.5 and dt 0.2 it turns unstable on the third
        // update, at 0.6. Once it is unstable, further time in the air holds the timer at 0.
        if (m_stable) {
            m_crashTimer += dt;
            if (m_crashTimer > config.thirdperson_crashMode_delay_exit) m_stable = false;
        } else {
            m_crashTimer = 0.0f;
        }
    } else if (m_stable || (wheels < 2 && !gliding)) {
        m_crashTimer = 0.0f;
    } else {
        // Reached by an unstable vehicle that glides or has at least two wheels down; it must keep
        // that up for the whole enter delay to count as stable again.
        m_crashTimer += dt;
        if (m_crashTimer > config.thirdperson_crashMode_delay_enter) m_stable = true;
    }
    // Checked after the timers, so a fast spin overrides a recovery made in the same update.
    if (Length(angular) > config.thirdperson_crashMode_trigger_angularVelocity) {
        m_stable = false;
        m_crashTimer = 0.0f;
    }
    // Outside a race an unstable vehicle gets no crash framing, though m_stable still affects the
    // up and pitch springs below.
    const bool crashing = situation == kSituationRacing && !m_stable;

    // 6.
    m_crashBlend.m_target = crashing ? 1.0f : 0.0f;
    m_crashBlend.Update(dt);
    const float crash = m_crashBlend.m_position;
    m_height.m_target = config.thirdperson_cameraHeight;
    m_lookVelocityBlend.m_target = crashing ? 0.0f : 1.0f;

    // 7-9.
    if (!tqVerifyMsg(!std::isnan(m_camPos.x), "!isnan(m_camPos[0])")) m_camPos = {};
    // m_camPos still holds the previous update's eye here, so this is the direction in which the
    // old camera sees the vehicle. In a crash the aim blends towards it, away from the direction
    // of travel.
    const TVec4<float> toBody = NormalizeOr(Vec4Sub(pos, m_camPos), forward);
    m_lookVelocityBlend.Update(dt);
    const float b = m_lookVelocityBlend.m_position;
    TVec4<float> aim = Vec4Add(Vec4Scale(chosen, b), Vec4Scale(toBody, 1.0f - b));
    aim.w = 0.0f;
    // A NaN let into the direction spring would stay there, since each step builds on the last
    // position.
    if (!tqVerifyMsg(!std::isnan(aim.x), "!isnan(forward[0])")) aim = {};

    // 10. Stiffer with speed; a zero top speed counts as full speed (0/0 at rest).
    const float maxSpeed = config.thirdperson_directionSpring_maxSpeed;
    float q = maxSpeed != 0.0f ? speed / maxSpeed : 1.0f;
    q = q < 1.0f ? q : 1.0f;
    // The cube keeps the spring soft until the speed is high: at half the top speed q is 0.125, so
    // the stiffness is 7/8 of the minimum plus 1/8 of the maximum.
    q = q * q * q;
    SetCriticalStiffness(m_directionSpring, (1.0f - q) * config.thirdperson_directionSpring_stiffness_min +
                                                q * config.thirdperson_directionSpring_stiffness_max);
    m_directionSpring.m_target = aim;
    m_directionSpring.Update(dt);
    TVec4<float> dir = NormalizeOr(m_directionSpring.m_position, forward);
    dir.w = 0.0f;
    // The unit vector goes back into the spring, so the next step starts from a direction of
    // length 1.
    m_directionSpring.m_position = dir;

    // 11.
    const bool worldUp = !m_stable || (!gliding && wheels < 3 && situation == kSituationRacing);
    // World up keeps the horizon level while the vehicle tumbles or, in a race, has fewer than
    // three wheels down without gliding. Otherwise the camera banks with the vehicle.
    m_upSpring.m_target = worldUp ? TVec4<float>{0.0f, 1.0f, 0.0f, 0.0f} : up;
    m_upSpring.Update(dt);
    const TVec4<float> upRef = NormalizeOr(m_upSpring.m_position, {0.0f, 1.0f, 0.0f, 0.0f});

    // 12. Jostle kicked by the change of velocity.
    const float jf = config.thirdperson_jostle_factor;
    TVec4<float>& jv = m_jostleSpring.m_velocity;
    // The velocity change acts as an impulse on the spring, so it is not multiplied by dt. Losing
    // 10 along z with a factor of 0.1 adds -1 to the spring's z velocity.
    jv = {jv.x + (vel.x - m_lastVelocity.x) * jf, jv.y + (vel.y - m_lastVelocity.y) * jf,
          jv.z + (vel.z - m_lastVelocity.z) * jf, jv.w - m_lastVelocity.w * jf};
    m_jostleSpring.Update(dt);
    m_lastVelocity = vel;
    const TVec4<float> jostle = m_jostleSpring.m_position;

    // 13.
    const float bias = Abs(up.y) * config.thirdperson_gravityBias_normal +
                       Abs(right.y) * config.thirdperson_gravityBias_sideways +
                       Abs(forward.y) * config.thirdperson_gravityBias_vertical;
    m_height.Update(dt);
    const float h = m_height.m_position;
    TVec4<float> pivot = Vec4Add(Vec4Mad(pos, up, h), jostle);
    // Height goes along the vehicle's up axis but the bias along world y. Level driving has up.y =
    // 1 and takes the normal bias; lying on a side has right.y = 1 or -1 and takes the sideways
    // one.
    pivot.y += bias;

    // 14.
    m_pitchRateSpring.m_target = m_stable ? angular : TVec4<float>{};
    // An unstable vehicle has a zero target here, so the spin of a tumble does not swing the
    // camera.
    m_pitchRateSpring.Update(dt);
    const float rate = m_pitchRateSpring.m_position.x;

    // 15.
    m_distance.m_target = crashing  ? config.thirdperson_cameraDistance_crash
                          : gliding ? config.thirdperson_cameraDistance_jump
                                    : config.thirdperson_cameraDistance_normal;
    // Set on the first gliding update alone: the distance starts growing at once instead of
    // waiting for the spring to build up speed.
    if (gliding && !m_wasGliding) m_distance.m_velocity = 2.0f;
    m_wasGliding = gliding;
    m_distance.Update(dt);
    const float d = m_distance.m_position;

    // 16. Sympathetic pitch.
    const float clamped = rate < -3.1415f ? -3.1415f : rate > 3.1415f ? 3.1415f : rate;
    // The factor is normally negative, which puts the eye behind the pivot. With d = 6 and a rate
    // of 1 it is about -5.36; the clamp limits this shift to 2 either way.
    TVec4<float> offset = Vec4Scale(dir, clamped * 0.6366385f - d);
    const TVec4<float> axis = NormalizeOr(right, {1.0f, 0.0f, 0.0f, 0.0f});
    // Eye offset and view direction turn about the same axis by separate factors, both from the
    // unclamped rate.
    offset = RotateAbout(offset, axis, rate * config.thirdperson_sympatheticPitch_offsetPitchPerDegreePerSecond);
    TVec4<float> look =
        RotateAbout(dir, axis, rate * config.thirdperson_sympatheticPitch_forwardPitchPerDegreePerSecond);

    // 17. The crash point stays put, leashed to the crash distance.
    if (crash <= 0.001f) {
        // Until the crash blend begins, the point follows the pivot, so a crash starts from the
        // latest framing.
        m_crashPoint = pivot;
    } else {
        const TVec4<float> away = Vec4Sub(m_crashPoint, pos);
        const float r = Length(away);
        // At the vehicle itself there is no direction away from it: behind the view.
        const TVec4<float> n = r > 0.0f ? Vec4Scale(away, 1.0f / r) : Vec4Scale(dir, -1.0f);
        // The pull towards the crash distance is 0 at r = 5 and grows to a tenth per update at 10
        // or more. With r = 10 and a crash distance of 8, len is 0.1 * 8 + 0.9 * 10 = 9.8.
        const float k = Abs(r - 5.0f) * 0.2f < 1.0f ? Abs(r - 5.0f) * 0.2f * 0.1f : 0.1f;
        const float len = Max(k * config.thirdperson_cameraDistance_crash + (1.0f - k) * r,
                              config.thirdperson_cameraDistance_crash_min);
        m_crashPoint = Vec4Mad(pos, n, len);
        m_crashPoint.w = pos.w;
        // n points from the vehicle to the crash point, so subtracting it turns the view to the
        // vehicle, by a quarter of the weight at full crash.
        look = Vec4Sub(Vec4Scale(look, 1.0f - crash / 4.0f), Vec4Scale(n, crash / 4.0f));
    }

    // 18-19.
    const TVec4<float> lookNet = Vec4Sub(look, jostle);
    // The double cross product is upRef without its part along the view, scaled by the squared
    // length of lookNet. Stored back in the spring, it is where the next update starts.
    TVec4<float> camUp = Cross(lookNet, Cross(upRef, lookNet));
    m_upSpring.m_position = camUp;
    const TVec4<float> eye = Vec4Add(Vec4Scale(m_crashPoint, crash), Vec4Scale(Vec4Add(pivot, offset), 1.0f - crash));

    // 20. Pulled in front of static geometry between the vehicle and the eye.
    TVec4<float> start = Vec4Mad(Vec4Mad(pos, up, config.thirdperson_collisionTest_startY), forward,
                                 config.thirdperson_collisionTest_startZ);
    const TVec4<float> toEye = Vec4Sub(eye, start);
    m_camPos = eye;
    const float reach = Length(toEye);
    const PhysicsScene* scene = context.m_physicsScene.Get();
    // An eye on the ray start has no direction to test.
    if (reach > 0.0f && scene) {
        const TVec4<float> dq = Vec4Scale(toEye, 1.0f / reach);
        RayTraceQuery ray;
        float hit[3] = {};
        ray.start[0] = start.x, ray.start[1] = start.y, ray.start[2] = start.z;
        // The ray runs 2 past the eye and the camera stops 2 short of the hit. With the eye at 10,
        // a wall at 11 puts the camera at 9 and one at 12 leaves it at 10, so there is no jump
        // when a wall comes into range.
        ray.end[0] = eye.x + 2.0f * dq.x, ray.end[1] = eye.y + 2.0f * dq.y, ray.end[2] = eye.z + 2.0f * dq.z;
        ray.outPosition = hit;
        ray.ignoreCollisionGroups = context.m_collisionFilter | kStaticOnlyFilter;
        if (scene->RayTrace(ray)) m_camPos = {hit[0] - 2.0f * dq.x, hit[1] - 2.0f * dq.y, hit[2] - 2.0f * dq.z, eye.w};
    }

    // 21.
    m_camUp = camUp;
    // Measured from the eye after the wall test, so the look-at point stays about as far off as
    // the vehicle.
    m_lookAt = Vec4Mad(m_camPos, lookNet, Length(Vec4Sub(pos, m_camPos)));

    // A. Boost: wider view and a shake.
    TVec4<float> shakePos, shakeTilt;
    if (hasBody && m_grounded > 0.0f) {
        const float f = Length(Direction(body.externalForce)) * m_grounded;
        if (f < config.thirdperson_boostingForce) {
            m_smoothedFov = 0.99f * m_smoothedFov + 0.00999999f * config.thirdperson_fov;
        } else {
            TVec4<float> r3{RandomFloat(-1.0f, 1.0f), RandomFloat(-1.0f, 1.0f), RandomFloat(-1.0f, 1.0f), 0.0f};
            r3 = NormalizeOr(r3, {1.0f, 0.0f, 0.0f, 0.0f});
            // No extra force configured: no shake rather than a division by 0.
            const float extra = config.thirdperson_boostingForceExtra;
            float scale = extra != 0.0f ? f / extra : 0.0f;
            // Five times the kick when the force more than doubles since the last grounded update:
            // going from 100 to 300 qualifies, staying at 300 does not.
            if (f > 2.0f * m_lastBoostForce) scale *= 5.0f;
            const float j = Smoothstep(config.thirdperson_minJostleSpeed, config.thirdperson_fullJostleSpeed,
                                       body.localVelocity.z * 3.6f);
            // Speed scales the shake between the minimum amount and 1: with a minimum of 0.2 and j
            // = 0.5 the factor is 0.6.
            scale *= j * (1.0f - config.thirdperson_minJostleAmount) + config.thirdperson_minJostleAmount;
            const TVec4<float> shake = Vec4Scale(r3, scale);
            m_boostShakeSpring.m_velocity = Vec4Add(m_boostShakeSpring.m_velocity, shake);
            m_boostTiltSpring.m_velocity = Vec4Add(m_boostTiltSpring.m_velocity, shake);
            // Closes about 4% of the gap per update, against 1% in the branch without boost, so
            // the view widens faster than it narrows.
            m_smoothedFov = 0.96f * m_smoothedFov + 0.04000002f * (f > extra ? config.thirdperson_fovBoostingExtra
                                                                             : config.thirdperson_fovBoosting);
        }
        m_lastBoostForce = f;
        // Stepped without a boost too, so a shake already under way dies out.
        m_boostShakeSpring.Update(dt);
        m_boostTiltSpring.Update(dt);
        shakePos = m_boostShakeSpring.m_position;
        TVec4<float> dv = vel;
        // Below a speed of 1 the vector stays short, which avoids dividing by zero at rest. At
        // unit length the projection below leaves just the tilt across the travel.
        if (LengthSquared(dv) > 1.0f) dv = Normalize(dv);
        const TVec4<float> g = Vec4Sub(m_boostTiltSpring.m_position, Vec4Scale(dv, Dot(shakePos, dv)));
        shakeTilt = Vec4Scale(Vec4Sub(g, Vec4Scale(dv, Dot(g, dv))), m_grounded);
    }

    // B. Vibration on the ground.
    TVec4<float> vib;
    if (m_grounded > 0.0f) {
        // Wrapping at a full turn changes nothing for the sine and keeps the phase small enough to
        // stay precise.
        m_vibrationPhase =
            std::fmod(m_vibrationPhase + dt * config.thirdperson_vibrationsPerSecond * kTwoPiThird, kTwoPiThird);
        float a = 0.0f;
        if (hasBody && m_stable)
            a = Smoothstep(config.thirdperson_minSpeedForVibration, config.thirdperson_vibrationSpeedCap,
                           Length(Direction(body.localVelocity)) * 3.6f) *
                config.thirdperson_maxVibrationAmplitude;
        // Averages with the old amplitude: from 0 towards 0.08 with full ground contact it goes
        // 0.04, 0.06, 0.07.
        m_vibrationAmplitude = (m_grounded * a + m_vibrationAmplitude) * 0.5f;
        vib = Vec4Scale(m_camUp, std::sin(m_vibrationPhase) * m_vibrationAmplitude);
    }

    // C-D.
    m_fov = m_smoothedFov;
    m_near = 10.0f;
    m_far = 100.0f;
    m_position = Vec4Add(Vec4Add(m_camPos, shakePos), vib);
    // Vibration moves eye and target alike, so it shifts the view without turning it. The shake
    // moves them opposite ways and does turn it.
    m_target = Vec4Add(Vec4Sub(m_lookAt, Vec4Scale(shakePos, 0.5f)), vib);
    const TVec4<float> tilted = Vec4Mad(m_camUp, shakeTilt, 0.4f);
    const TVec4<float> n = NormalizeOr(tilted, {0.0f, 1.0f, 0.0f, 0.0f});
    m_up = {n.x, n.y, n.z, m_camUp.w + 0.4f * shakeTilt.w};
    m_blackout = 1.0f;
    // Mirrors the look-at point through the eye, replacing the shaken target set above.
    if (context.m_lookBehind) m_target = Vec4Sub(Vec4Scale(m_camPos, 2.0f), m_lookAt);
}

}  // namespace tavik::camera::motion
