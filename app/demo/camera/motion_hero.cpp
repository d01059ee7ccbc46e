/*
 * Plays one shot after another in the vehicle's own space. Activate zeroes the shot timer, and the
 * next Update that finds it spent picks a shot from the list or generates one. The time left then
 * drives everything: its share of the duration slides the eye and the aim, and its distance from
 * either end sets the fade. The random draws come from the generator that the constructor seeds,
 * so their order decides which shots appear.
 */
#include "camera/motion_hero.h"

#include <imgui.h>

#include <cmath>

#include "core/os/os_sysinfo.h"
#include "tavik/core/math/random.h"

namespace tavik::camera::motion {

namespace {

TVec4<float> HeroLerp(const TVec4<float>& a, const TVec4<float>& b, float t) {
    return Vec4Add(Vec4Scale(a, 1.0f - t), Vec4Scale(b, t));
}

// A look-at point near the vehicle, on the far side from the eye point s.
TVec4<float> HeroFarTarget(const TVec4<float>& s) {
    // Redraws all three numbers until the point does not lie on the eye's side, so the count of
    // draws varies. The box reaches 0.3 sideways, 0.5 up or down and 2 along the vehicle.
    for (;;) {
        const float r1 = RandUnit(), r2 = RandUnit(), r3 = RandUnit();
        const TVec4<float> t{0.6f * r3 - 0.3f, r2 - 0.5f, 4.0f * r1 - 2.0f, 0.0f};
        if (Dot(s, t) <= 0.0f) return t;
    }
}

}  // namespace

HeroShot GenerateHeroShot(float e) {
    HeroShot shot;
    const float radius = 2.0f + e + 2.0f * RandUnit();
    const float z = 2.0f * RandUnit() - 1.0f;
    const float x = 2.0f * RandUnit() - 1.0f;
    // x is never 0: no 15-bit value maps there.
    const float scale = radius / std::sqrt(x * x + z * z);
    // Puts the eye on a horizontal circle of that radius; the height is drawn separately and does
    // not change the horizontal distance.
    shot.Position = {x * scale, 0.0f, z * scale, 0.0f};
    shot.Position.y = (2.0f * RandUnit() - 1.0f) * (e + 1.0f) + 0.2f;

    shot.ShotDuration = 5.0f + 2.0f * RandUnit();

    const float travel = (3.0f * e + 4.0f * RandUnit() + 2.0f) / shot.ShotDuration;
    const float g1 = 2.0f * RandUnit() - 1.0f;
    const float g2 = 2.0f * RandUnit() - 1.0f;
    const float g3 = 2.0f * RandUnit() - 1.0f;
    shot.Offset = Vec4Scale(NormalizeOr({g3, g2, g1, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}), travel);
    shot.Offset.w = 0.0f;
    // Keeps the start of the move at height -0.8 or above: position -0.5 with offset -0.6 would
    // start at -1.1, so the offset becomes -0.3.
    if (shot.Position.y + shot.Offset.y < -0.8f) shot.Offset.y = -0.8f - shot.Position.y;

    // Update runs from the full offset down to none, so this sum is where the eye starts, and both
    // aim points are chosen against it.
    const TVec4<float> start = Vec4Add(shot.Position, shot.Offset);
    shot.TargetA = HeroFarTarget(start);
    shot.TargetB = HeroFarTarget(start);

    const float ux = 0.4f * RandUnit() - 0.2f;
    const float uz = 0.4f * RandUnit() - 0.2f;
    shot.Up = {ux, 1.0f, uz, 0.0f};
    shot.FOV = 30.0f + 40.0f * RandUnit();
    return shot;
}

Hero::Hero(const HeroShotList* shots, GameVehicleId vehicle, float extraDistance, const char* name)
    : VehicleMotion(name ? name : "Hero", vehicle), m_shots(shots), m_extraDistance(extraDistance) {
    SeedRand(u32(os::GetUnixTimeMs() / 1000));
    if (m_shots && m_shots->count > 1) m_shotIndex = u32(s64(Rand()) * s64(m_shots->count - 1) / 32767);
}

void Hero::Activate(const UpdateContext&, const CameraConfig&) { m_shotTimer = 0.0f; }

void Hero::Update(float dt, const UpdateContext& context, const CameraConfig& config) {
    if (!BeginUpdate(context, config)) return;

    if (!(m_shotTimer > 0.0f)) {
        const u32 n = m_shots ? m_shots->count : 0;
        if (n == 0 || !m_shots->shots || config.hero_generate) {
            m_shot = GenerateHeroShot(m_extraDistance);
        } else {
            if (n >= 2) {
                // Draws from one shot fewer and steps over the current one: with n = 4 and index
                // 1, k = 0, 1, 2 becomes 0, 2, 3.
                const u32 k = u32(float(Rand()) * float(n - 2) / 32767.0f);
                m_shotIndex = k >= m_shotIndex ? k + 1 : k;
            }
            // The editor may have left the index anywhere.
            if (m_shotIndex >= n) m_shotIndex = 0;
            m_shot = m_shots->shots[m_shotIndex];
        }
        m_shotTimer = m_shot.ShotDuration;
    }

    // The timer holds while blending in, so every shot is seen whole.
    if (m_weight < 1.0f)
        m_shotTimer = m_shotTimer > dt ? m_shotTimer : dt;
    else
        m_shotTimer -= dt;

    VehiclePhysicsResult body;
    ReadVehicle(context, m_vehicle, body);
    const Mat4& t = body.transform;
    const TVec4<float>& up = t.rows[1];
    const TVec4<float>& pos = t.rows[3];

    const bool frozen = m_vr;
    const float duration = m_shot.ShotDuration;
    // Accepted and generated shots last a positive time; a zero one shows its end pose.
    const float d = frozen || !(duration > 0.0f) ? 0.0f : m_shotTimer / duration;
    const TVec4<float> eye = TransformVec4(t, Vec4Add(m_shot.Position, Vec4Scale(m_shot.Offset, d)));
    m_position = Vec4Add(Vec4Add(pos, up), eye);
    // d falls from 1 to 0, so the aim starts at TargetB and ends at TargetA.
    TVec4<float> aim = HeroLerp(m_shot.TargetA, m_shot.TargetB, d);
    aim.w = 0.0f;
    m_target = Vec4Add(Vec4Mad(pos, up, 0.1f), TransformVec4(t, aim));
    m_up = TransformVec4(t, m_shot.Up);
    m_fov = m_shot.FOV;
    m_near = 10.0f;
    m_far = 100.0f;
    // With d held at 0 the eye stays at the end pose; the view is also levelled and uses the
    // world's up, so vehicle roll does not tilt it.
    if (frozen) {
        m_target.y = m_position.y;
        m_up = {0.0f, 1.0f, 0.0f, 0.0f};
    }
    // For a 6-second shot, 5 seconds left gives (6 - 5) * 0.5 = 0.5 while fading in, and 1 second
    // left gives 0.5 while fading out.
    const float timer = m_shotTimer;
    if (timer < 2.0f)
        m_blackout = timer * 0.5f;
    else if (timer > duration - 2.0f)
        m_blackout = (duration - timer) * 0.5f;
    else
        m_blackout = 1.0f;
}

void Hero::DrawEditor(const DevCamera&, GameVehicleSystem*) {
    int index = int(m_shotIndex);
    if (ImGui::InputInt("Cam Index", &index, 1, 100)) {
        m_shotIndex = u32(index);
        if (m_shots && (index < 0 || m_shotIndex >= m_shots->count)) m_shotIndex = 0;
    }
    ImGui::InputFloat("Extra Distance", &m_extraDistance, 0.0f, 0.0f, "%.3f");
    ImGui::InputFloat("Timer", &m_shotTimer, 0.0f, 0.0f, "%.3f");
}

}  // namespace tavik::camera::motion
