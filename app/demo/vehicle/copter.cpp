/*
 * Turns four stick axes into motor forces, a yaw torque and rotor tilts, one vehicle per call.
 * PreUpdate stores the axes in the vehicle's record and PreTick reads them from there, so ticks
 * between two frames reuse the same input. Within a tick the commands pass through shaping, an
 * optional angle PID stage, a rate PID stage that takes its result, a tilt correction, the
 * four-motor mix and a lag, with intermediate results kept in the record. The debug window edits
 * that same record, so a changed setting acts from the next tick on.
 */
#include "vehicle/copter.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "gameplay/user_input.h"
#include "physx/physx.h"
#include "tavik/imgui/imgui_lock.h"
#include "tavik/imgui/imgui_renderer.h"

namespace tavik {

namespace {

constexpr float kCopterPi = 3.14159265358979323846f;
constexpr float kCopterDegToRad = kCopterPi / 180.0f;
constexpr float kCopterRadToDeg = 57.29578f;

// Motor points about the centre of mass, body axes (x pitch, y up, z roll).
constexpr float kCopterMotorOffsets[4][3] = {
    {-2.0f, -0.5f, 2.0f}, {2.0f, -0.5f, 2.0f}, {-2.0f, 0.5f, -2.0f}, {2.0f, 0.5f, -2.0f}};

float CopterClamp(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

float CopterSign(float v) { return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f); }

// Raises the magnitude and puts the sign back, since pow of a negative base with a fractional
// exponent is NaN: -0.5 with exponent 2 gives -0.25. A centred stick stays 0 even with exponent 0,
// where pow(0, 0) is 1 but the sign factor is 0.
float CopterShape(float v, float exponent) { return CopterSign(v) * std::pow(std::fabs(v), exponent); }

// A NaN would otherwise stay in a lag for good.
float CopterFinite(float v) { return std::isfinite(v) ? v : 0.0f; }

// Integral and derivative gains are entered a thousand times larger.
void CopterGains(PidController& pid, float tpa, float p, float i, float d) {
    pid.kP = double(tpa * p);
    pid.kI = double(tpa * i * 0.001f);
    pid.kD = double(tpa * d * 0.001f);
}

// The slot order yaw, throttle, roll, pitch is what kSlots in CopterCommandRows undoes, so both
// must change together.
void CopterStore(float (&out)[4], float yaw, float throttle, float roll, float pitch) {
    out[0] = yaw;
    out[1] = throttle;
    out[2] = roll;
    out[3] = pitch;
}

TVec4<float> CopterVec(const physx::PxVec3& v) { return TVec4<float>(v.x, v.y, v.z, 0.0f); }

}  // namespace

// Old errors stay in the array but cannot be reached once the count is 0. Gains and window are
// kept, and the output stays 0 until three new samples have arrived.
void PidController::Reset() {
    m_first = 0;
    m_count = 0;
    output = 0.0;
}

void PidController::Update(double error) {
    if (!std::isfinite(error)) {
        Reset();
        return;
    }
    // The sign is tested before the cast, as a negative window would turn into a huge unsigned
    // one. A window of 0 or less empties the ring and gives output 0.
    const u32 keep = window <= 0 ? 0u : std::min(u32(window), kMaxSamples);
    // In a full ring the write slot is the oldest sample's slot, so that sample is retired first
    // to keep m_first and m_count right.
    if (m_count == kMaxSamples) {
        m_first = (m_first + 1) % kMaxSamples;
        --m_count;
    }
    m_errors[(m_first + m_count) % kMaxSamples] = error;
    ++m_count;
    // A loop, since window is public and may have shrunk by several samples since the last call.
    while (m_count > keep) {
        m_first = (m_first + 1) % kMaxSamples;
        --m_count;
    }
    // Simpson's rule needs three points, so a window of 1 or 2 never produces any output.
    if (m_count < 3) {
        output = 0.0;
        return;
    }
    const u32 n = m_count - 1;
    const double last = Sample(n);
    // Simpson's weights: 1, 4, 2, 4, ..., 4 or 2, 1.
    double sum = Sample(0) + last;
    for (u32 i = 1; i < n; ++i) sum += (i & 1 ? 4.0 : 2.0) * Sample(i);
    const double p = kP * last;
    const double integral = kI * sum * (1.0 / 3.0) / dt;
    const double d = kD * (last - Sample(n - 1)) / dt;
    output = (p + integral + d) * scale;
    if (!std::isfinite(output)) Reset();
}

// Out of line, so the table is built at start-up rather than stored in the
// program image.
CopterStates::CopterStates() = default;

CopterState* CopterStates::Find(GameVehicleId id) {
    return id.IsValid() && id.Index() < kCount ? &m_states[id.Index()] : nullptr;
}

const CopterState* CopterStates::Find(GameVehicleId id) const {
    return id.IsValid() && id.Index() < kCount ? &m_states[id.Index()] : nullptr;
}

void CopterStates::PreTick(GameVehicleId id, const physx::PxRigidDynamic& body, rde::vector<VehicleForce>& forces,
                           bool armed, TVec4<float>& droneTilt, float dt) {
    CopterState* record = Find(id);
    if (!record) return;
    CopterState& s = *record;

    float yaw = -CopterShape(s.inputY, s.expoP);
    float pitch = CopterShape(s.inputP, s.expoY);
    float roll = CopterShape(s.inputR, s.expoR);
    // Maps the stick from -1..1 to 0..1 before shaping: a centred stick gives 0.5, and with expoT
    // 3 a throttle of 0.125. The base must not be negative, so inputT has to stay at or above -1.
    const float throttle = std::pow((s.inputT + 1.0f) / 2.0f, s.expoT);

    // Fades all PID gains at high throttle. With breakpoint 0.75 and percent 0.5, throttle 0.875
    // is halfway through the fade and gives 0.75, full throttle 0.5. A breakpoint of 1 is excluded
    // because it would divide by zero.
    float tpa = 1.0f;
    if (s.tpaPercent > 0.0f && s.tpaBreakpoint < 1.0f)
        tpa = 1.0f - s.tpaPercent * CopterClamp((throttle - s.tpaBreakpoint) / (1.0f - s.tpaBreakpoint), 0.0f, 1.0f);

    // Throttle leans the thrust axis from y towards z: with limits 0 and 90 degrees, throttle 0.5
    // gives 45. This one axis serves all four forces and the torque, while the tilts written to
    // droneTilt are worked out per motor further down.
    const float tilt = ((1.0f - throttle) * s.minTilt + throttle * s.maxTilt) * kCopterDegToRad;
    const physx::PxVec3 up(0.0f, std::cos(tilt), std::sin(tilt));

    const physx::PxTransform pose = body.getGlobalPose();
    const physx::PxVec3 omega = pose.rotateInv(body.getAngularVelocity());
    s.angularVelocity[0] = omega.x * kCopterRadToDeg;
    s.angularVelocity[1] = omega.y * kCopterRadToDeg;
    s.angularVelocity[2] = omega.z * kCopterRadToDeg;

    // Horizon is resolved into Rate or Angle in a local copy, leaving the chosen setting in the
    // record alone. Only roll and pitch count: either one past the breakpoint gives free rotation,
    // otherwise the craft levels itself.
    s32 mode = s.mode;
    if (mode == kCopterHorizon) {
        const bool stickOut = std::pow(std::fabs(s.inputR), s.expoR) > s.horizonBreakpoint ||
                              std::pow(std::fabs(s.inputP), s.expoY) > s.horizonBreakpoint;
        mode = stickOut ? kCopterRate : kCopterAngle;
    }

    if (mode == kCopterAngle) {
        const float a = s.angleMax * kCopterDegToRad;
        // Rows of the world transform: the body's x, y and z axes.
        const physx::PxVec3 xAxis = pose.q.getBasisVector0();
        const physx::PxVec3 yAxis = pose.q.getBasisVector1();
        const physx::PxVec3 zAxis = pose.q.getBasisVector2();
        // Rounding can take a unit axis' component past 1.
        const float rollNow = std::asin(CopterClamp(xAxis.y, -1.0f, 1.0f));
        const float pitchNow = std::asin(CopterClamp(-zAxis.y, -1.0f, 1.0f));
        s.currentRoll = rollNow * kCopterRadToDeg;
        s.currentPitch = pitchNow * kCopterRadToDeg;
        s.targetRoll = roll * s.angleMax;
        s.targetPitch = pitch * s.angleMax;
        // Scales the angle so that 1 means angleMax, the same unit as the stick: 20 degrees of 80
        // is 0.25, and a stick at 0.5 leaves an error of 0.25.
        float rn = CopterClamp(rollNow / a, -1.0f, 1.0f);
        float pn = CopterClamp(pitchNow / a, -1.0f, 1.0f);
        // asin gives the same value for 20 and 160 degrees. Upside down, the reading is therefore
        // pushed past full scale, 0.25 to 1.25 and -0.25 to -1.25, so the error stays large until
        // the craft is upright.
        if (yAxis.y < 0.0f) {
            rn += rn >= 0.0f ? 1.0f : -1.0f;
            pn += pn >= 0.0f ? 1.0f : -1.0f;
        }
        for (u32 i = 0; i < 2; ++i) CopterGains(s.anglePid[i], tpa, s.angleP[i], s.angleI[i], s.angleD[i]);
        s.anglePid[0].Update(double(pitch - pn));
        s.anglePid[1].Update(double(roll - rn));
        pitch = float(s.anglePid[0].Output());
        roll = float(s.anglePid[1].Output());
    }

    CopterStore(s.afterAngle, yaw, throttle, roll, pitch);
    s.rateCommands[0] = pitch;
    s.rateCommands[1] = yaw;
    s.rateCommands[2] = roll;

    // Runs after the angle stage too, taking its output as the wanted rotation; only None sends
    // the shaped sticks straight to the mix.
    if (mode >= kCopterRate) {
        for (u32 i = 0; i < 3; ++i) CopterGains(s.ratePid[i], tpa, s.rateP[i], s.rateI[i], s.rateD[i]);
        // The error is target minus measured speed in radians per second. With a rate of 400
        // degrees per second a full command asks for about 6.98.
        s.ratePid[0].Update(double(-(omega.x - s.rates[0] * kCopterDegToRad * pitch)));
        s.ratePid[1].Update(double(-(omega.y - s.rates[1] * kCopterDegToRad * yaw)));
        s.ratePid[2].Update(double(-(omega.z - s.rates[2] * kCopterDegToRad * roll)));
        pitch = float(s.ratePid[0].Output());
        yaw = float(s.ratePid[1].Output());
        roll = float(s.ratePid[2].Output());
        CopterStore(s.afterRate, yaw, throttle, roll, pitch);
    }

    if (tilt != 0.0f) {
        // Tilted rotors turn roll torque into yaw and back.
        const float t = CopterClamp(tilt * 2.0f / kCopterPi, -1.0f, 1.0f);
        // Both results need the old yaw and roll, hence the temporary. At a tilt of 90 degrees t
        // is 1 and the two swap: yaw takes roll, and roll takes minus yaw.
        const float mixedRoll = (1.0f - t) * roll - t * yaw;
        yaw = (1.0f - t) * yaw + t * roll;
        roll = mixedRoll;
    }
    CopterStore(s.afterMix, yaw, throttle, roll, pitch);

    // The signs follow kCopterMotorOffsets: motors with z 2 lose pitch, motors with x 2 gain roll,
    // and the diagonal pairs 0, 3 and 1, 2 oppose each other in yaw. Reordering one means
    // reordering the other.
    float motor[4] = {throttle + yaw - pitch - roll, throttle - yaw - pitch + roll, throttle - yaw + pitch - roll,
                      throttle + yaw + pitch + roll};
    if (!armed) motor[0] = motor[1] = motor[2] = motor[3] = 0.0f;
    const float m = std::max(std::max(motor[0], motor[1]), std::max(motor[2], motor[3]));
    // airMode leaves some control at zero throttle: 0.1 lets the motors reach a tenth of full
    // output there.
    const float outputScale = CopterClamp(throttle + s.airMode, 0.0f, 1.0f);
    for (float& mk : motor) {
        // Dividing by the largest keeps the ratios between motors: 1.5 and 0.9 become 1 and 0.6,
        // where clamping alone would give 1 and 0.9.
        if (m > 1.0f) mk /= m;
        mk = CopterClamp(mk, 0.0f, 1.0f) * outputScale;
    }
    const float yawMix = (motor[0] + motor[3]) / 4.0f - (motor[1] + motor[2]) / 4.0f;

    // At responsiveness 1 the lag is skipped, which also avoids dividing dt by 0.
    const float f = std::min(1.0f - s.responsiveness, 1.0f);
    if (f > 0.0f) {
        for (u32 k = 0; k < 4; ++k) {
            motor[k] = CopterFinite(DampTowards(CopterFinite(s.motorOutputs[k]), motor[k], dt / f));
            s.motorOutputs[k] = motor[k];
        }
    }

    const float g = CopterClamp(1.0f - s.tiltSmoothing, 0.0f, 1.0f);
    float tilts[4];
    for (u32 k = 0; k < 4; ++k) {
        s.tiltStates[k] =
            CopterFinite(g != 0.0f ? DampTowards(CopterFinite(s.tiltStates[k]), motor[k], dt / g) : motor[k]);
        // The 0.3 power tilts the rotors early: a state of 0.1 already gives h of about 0.5.
        const float h = std::pow(s.tiltStates[k], 0.3f);
        tilts[k] = ((1.0f - h) * s.minTilt + h * s.maxTilt) * kCopterDegToRad;
    }
    droneTilt = TVec4<float>(tilts[0], tilts[1], tilts[2], tilts[3]);

    const physx::PxVec3 centre = body.getCMassLocalPose().p;
    physx::PxVec3 points[4];
    float falloff[4];
    for (u32 k = 0; k < 4; ++k) {
        points[k] =
            centre + physx::PxVec3(kCopterMotorOffsets[k][0], kCopterMotorOffsets[k][1], kCopterMotorOffsets[k][2]);
        const physx::PxVec3 v =
            pose.rotateInv(physx::PxRigidBodyExt::getVelocityAtPos(body, pose.transform(points[k])));
        const float axial = up.dot(v);
        // 3.6 turns metres per second into km/h. With a terminal speed of 900 km/h, 125 m/s along
        // the axis halves the thrust and 250 m/s ends it; moving against the axis adds nothing.
        falloff[k] = 1.0f - CopterClamp(3.6f * axial / s.terminalSpeed, 0.0f, 1.0f);
        s.effectiveOutputs[k] = falloff[k] * s.tiltStates[k];
    }

    // An unarmed craft leaves only here, after the lags and tilts have been updated, so its motor
    // states still follow the zero command.
    if (m == 0.0f) return;
    for (u32 k = 0; k < 4; ++k) {
        VehicleForce& r = forces.emplace_back();
        r.vehicle = id;
        r.force = CopterVec(up * (s.maxForce * motor[k] * falloff[k]));
        r.position = CopterVec(points[k]);
        r.kind = VehicleForce::ThrustForce;
    }
    VehicleForce& torque = forces.emplace_back();
    torque.vehicle = id;
    torque.force = CopterVec(up * (s.yawForce * yawMix));
    torque.position = TVec4<float>();
    torque.kind = VehicleForce::Torque;
}

void CopterStates::PreUpdate(GameVehicleId id, const physx::PxRigidDynamic& body, const VehicleUserInput& input) {
    CopterState* record = Find(id);
    if (!record) return;
    record->inputY = input.steer.value;
    record->inputT = input.steer_v.value;
    record->inputR = input.aux_h.value;
    record->inputP = input.aux_v.value;

    // The axes are copied before this, so the controls work even when the lock is not obtained.
    ImGuiLock lock;
    if (!lock) return;
    // With several drones the first one of the frame is shown.
    const s32 frame = lock.Renderer()->FrameNumber();
    if (frame == m_lastDrawnFrame) return;
    m_lastDrawnFrame = frame;
    ImGuiWindow window(lock, "Copter", nullptr);
    if (!window.visible) return;
    DrawWindow(*record, body);
}

namespace {

constexpr const char* kCopterModeNames[] = {"None", "Rate", "Horizon", "Angle"};

void CopterSlider(const char* label, float* v, float lo, float hi) { ImGui::SliderFloat(label, v, lo, hi, "%.3f"); }

// A shown value whose edits are thrown away.
void CopterShownSlider(const char* label, float v, float lo, float hi) { CopterSlider(label, &v, lo, hi); }

// Four commands stored Y, T, R, P, shown T, Y, P, R.
void CopterCommandRows(const char* title, float (&commands)[4], const char* suffix) {
    ImGui::TextUnformatted(title);
    static constexpr const char* kAxes[4] = {"T", "Y", "P", "R"};
    static constexpr u32 kSlots[4] = {1, 0, 3, 2};
    for (u32 i = 0; i < 4; ++i) {
        char label[8];
        // The part after ## is not displayed but keeps equal labels apart for ImGui. The buffer
        // holds seven characters, so a suffix longer than four is cut.
        std::snprintf(label, sizeof label, "%s##%s", kAxes[i], suffix);
        const float lo = kSlots[i] == 1 ? 0.0f : -1.0f;
        CopterSlider(label, &commands[kSlots[i]], lo, 1.0f);
    }
}

void CopterGainRows(const char* title, float& p, float& i, float& d, const char* suffix) {
    ImGui::TextUnformatted(title);
    char label[8];
    std::snprintf(label, sizeof label, "P##%s", suffix);
    CopterSlider(label, &p, 0.0f, 10.0f);
    std::snprintf(label, sizeof label, "I##%s", suffix);
    CopterSlider(label, &i, 0.0f, 10.0f);
    std::snprintf(label, sizeof label, "D##%s", suffix);
    CopterSlider(label, &d, 0.0f, 10.0f);
}

}  // namespace

void CopterStates::DrawWindow(CopterState& s, const physx::PxRigidDynamic& body) {
    ImGui::Combo("Mode", &s.mode, kCopterModeNames, 4);

    if (ImGui::CollapsingHeader("Inputs", ImGuiTreeNodeFlags_DefaultOpen)) {
        ImGui::TextUnformatted("Input Exponents");
        CopterSlider("T##Expo", &s.expoT, 0.0f, 4.0f);
        CopterSlider("Y##Expo", &s.expoY, 0.0f, 4.0f);
        CopterSlider("P##Expo", &s.expoP, 0.0f, 4.0f);
        CopterSlider("R##Expo", &s.expoR, 0.0f, 4.0f);
        ImGui::TextUnformatted("Input Values");
        // Edits here last until the next PreUpdate copies the player's axes over them.
        CopterSlider("T##Input", &s.inputT, -1.0f, 1.0f);
        CopterSlider("Y##Input", &s.inputY, -1.0f, 1.0f);
        CopterSlider("P##Input", &s.inputP, -1.0f, 1.0f);
        CopterSlider("R##Input", &s.inputR, -1.0f, 1.0f);
        if (s.mode > 1) CopterCommandRows("After angle controller:", s.afterAngle, "a");
        if (s.mode > 0) CopterCommandRows("After rate controller:", s.afterRate, "2");
        CopterCommandRows("After mix:", s.afterMix, "3");
    }

    if (ImGui::CollapsingHeader("PIDs", ImGuiTreeNodeFlags_DefaultOpen)) {
        ImGui::TextUnformatted("Angle PIDs");
        CopterGainRows("Pitch", s.angleP[0], s.angleI[0], s.angleD[0], "AP");
        CopterGainRows("Roll", s.angleP[1], s.angleI[1], s.angleD[1], "AR");
        ImGui::TextUnformatted("Rate PIDs");
        CopterGainRows("Pitch", s.rateP[0], s.rateI[0], s.rateD[0], "RP");
        CopterGainRows("Yaw", s.rateP[1], s.rateI[1], s.rateD[1], "RY");
        CopterGainRows("Roll", s.rateP[2], s.rateI[2], s.rateD[2], "RR");
    }

    if (ImGui::CollapsingHeader("Settigns", ImGuiTreeNodeFlags_DefaultOpen)) {
        ImGui::PushID("Settigns");
        CopterSlider("Horizon mode breakpoint", &s.horizonBreakpoint, 0.0f, 1.0f);
        CopterSlider("Angle mode maximum", &s.angleMax, 0.0f, 90.0f);
        ImGui::TextUnformatted("Rates");
        CopterSlider("Pitch", &s.rates[0], -1000.0f, 1000.0f);
        CopterSlider("Yaw", &s.rates[1], -1000.0f, 1000.0f);
        CopterSlider("Roll", &s.rates[2], -1000.0f, 1000.0f);
        CopterSlider("Air Mode", &s.airMode, 0.0f, 1.0f);
        CopterSlider("TPA%", &s.tpaPercent, 0.0f, 1.0f);
        CopterSlider("TPA Breakpoint", &s.tpaBreakpoint, 0.0f, 1.0f);
        CopterSlider("Min Tilt", &s.minTilt, 0.0f, 90.0f);
        CopterSlider("Max Tilt", &s.maxTilt, 0.0f, 90.0f);
        ImGui::PopID();
    }

    if (ImGui::CollapsingHeader("Power", ImGuiTreeNodeFlags_DefaultOpen)) {
        const float mass = body.getMass();
        CopterShownSlider("Mass", mass, 0.0f, 1000.0f);
        CopterShownSlider("Power to Weight ratio", s.maxForce * 4.0f / (mass * 9.8f), 0.0f, 50.0f);
        CopterSlider("Motor Max Force", &s.maxForce, 0.0f, 50000.0f);
        CopterSlider("Motor Yaw Force", &s.yawForce, 0.0f, 20000.0f);
        CopterSlider("Motor Terminal Speed", &s.terminalSpeed, 0.0f, 1000.0f);
        CopterSlider("Motor Responsiveness", &s.responsiveness, 0.0f, 1.0f);
    }

    if (ImGui::CollapsingHeader("Output", ImGuiTreeNodeFlags_DefaultOpen)) {
        if (s.mode > 2) {
            ImGui::PushID("Current Angle");
            ImGui::TextUnformatted("Current Angle");
            CopterSlider("Roll", &s.currentRoll, -s.angleMax, s.angleMax);
            CopterSlider("Pitch", &s.currentPitch, -s.angleMax, s.angleMax);
            ImGui::PopID();
            ImGui::PushID("Target Angle");
            ImGui::TextUnformatted("Target Angle");
            CopterSlider("Roll", &s.targetRoll, -s.angleMax, s.angleMax);
            CopterSlider("Pitch", &s.targetPitch, -s.angleMax, s.angleMax);
            ImGui::PopID();
        }
        if (s.mode > 0) {
            static constexpr const char* kAxes[3] = {"X", "Y", "Z"};
            ImGui::PushID("Current Rotation Rate");
            ImGui::TextUnformatted("Current Rotation Rate");
            for (u32 i = 0; i < 3; ++i) CopterShownSlider(kAxes[i], s.angularVelocity[i], -s.rates[i], s.rates[i]);
            ImGui::PopID();
            // Commands are fractions of the full-stick rate: shown in degrees
            // per second so they compare with the current rate.
            ImGui::PushID("Target Rotation Rate");
            ImGui::TextUnformatted("Target Rotation Rate");
            for (u32 i = 0; i < 3; ++i)
                CopterShownSlider(kAxes[i], s.rateCommands[i] * s.rates[i], -s.rates[i], s.rates[i]);
            ImGui::PopID();
        }
        // These are the lag's own state, so dragging one changes where the next tick starts from.
        CopterSlider("M1", &s.motorOutputs[0], 0.0f, 1.0f);
        CopterSlider("M2", &s.motorOutputs[1], 0.0f, 1.0f);
        CopterSlider("M3", &s.motorOutputs[2], 0.0f, 1.0f);
        CopterSlider("M4", &s.motorOutputs[3], 0.0f, 1.0f);
    }
}

void CopterPreTick(GameVehicleId id, const physx::PxRigidDynamic& body, rde::vector<VehicleForce>& forces, bool armed,
                   TVec4<float>& droneTilt, float dt) {
    GetCopterStates().PreTick(id, body, forces, armed, droneTilt, dt);
}

void CopterPreUpdate(GameVehicleId id, const physx::PxRigidDynamic& body, const VehicleUserInput& input) {
    GetCopterStates().PreUpdate(id, body, input);
}

}  // namespace tavik
