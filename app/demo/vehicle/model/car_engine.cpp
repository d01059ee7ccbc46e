// The engine, clutch and gearbox of a car: the stores and loads of the
// interface, the torque curve, and the steps the car's phases call. The
// turbo, limiter and post-step logic (shifting, clutch, stall).
#include <algorithm>
#include <cmath>

#include "vehicle/model/phys_car.h"
#include "vehicle/vehicle_config_checks.h"
#include "vehicle/model/vd_world.h"

namespace tavik {

namespace {
// Holds the engine's speed, torque curve and gearbox state and turns pedal, starter and turbo into
// the torque the drivetrain uses. A curve is set up in a fixed order: sample count, samples, then
// FinishTorqueCurve, which derives the peak, starter torque and inertias from it. During a step
// the drivetrain reads CurveTorque, EngineTorque and CurrentGearRatio; EnginePostStep then chooses
// gear, clutch, idle throttle and stall state, which act on later torque calculations. Gears are
// stored as an index with 0 for reverse, 1 for neutral and 2 for first gear.
constexpr double kRpmToRadPerSecond = 0.10471975511965977;
constexpr double kRadPerSecondToRpm = 9.549296585513721;
// Below this speed (m/s, 10 km/h) the automatic clutch keeps a car given no
// throttle out of gear.
constexpr float kRestingSpeed = 10.0f / 3.6f;
}  // namespace

void PhysCar::SetGear(s32 gear) {
    CarGearbox& g = m_gearbox;
    const s32 k = gear + 1;
    // Asking for the current gear does nothing, so repeated calls do not restart the shift timers.
    // The highest index is topGear + 1 because reverse and neutral come before first gear.
    if (k == g.gearIndex || k < 0 || k > g.topGear + 1) return;
    if (g.manualShifting == 0) {
        // gear is one less than k, and k equal to the index has been refused, so this comparison
        // holds exactly for a downshift. A ramp of 1 marks a shift down, -1 a shift up.
        g.shiftRamp = gear < g.gearIndex ? 1.0f : -1.0f;
    } else if (m_engine.automaticClutch != 0.0f) {
        m_engine.clutch = std::max(m_engine.clutch, 1.0f);
    }
    g.gearIndex = k;
    g.shiftTimer = 0.25f;
    g.shiftLockTimer = 0.25f;
}

s32 PhysCar::ShiftUp() {
    CarGearbox& g = m_gearbox;
    if (g.gearIndex >= g.topGear + 1) return g.gearIndex;
    ++g.gearIndex;
    g.shiftTimer = 0.25f;
    g.shiftLockTimer = 0.5f;
    if (g.manualShifting == 0)
        g.shiftRamp = -1.0f;
    else if (m_engine.automaticClutch != 0.0f)
        m_engine.clutch = std::max(m_engine.clutch, 1.0f);
    return g.gearIndex;
}

s32 PhysCar::ShiftDown() {
    CarGearbox& g = m_gearbox;
    // Repeated calls go through neutral into reverse. The automatic in EnginePostStep avoids this
    // by calling it from second gear upwards.
    if (g.gearIndex <= 0) return 0;
    g.shiftTimer = 0.25f;
    --g.gearIndex;
    g.shiftLockTimer = 0.5f;
    if (g.manualShifting == 0)
        g.shiftRamp = 1.0f;
    else if (m_engine.automaticClutch != 0.0f)
        m_engine.clutch = std::max(m_engine.clutch, 1.0f);
    return g.gearIndex;
}

float PhysCar::CurrentGearRatio() const {
    const CarGearbox& g = m_gearbox;
    const s32 i = std::clamp(g.gearIndex, 0, CarGearbox::kRatioCount - 1);
    const float r = g.gearRatios[i];
    const float a = g.shiftRamp;
    // After an upshift the ratio slides from the gear below to the new one as the ramp returns to
    // 0: with 3.0 below, 2.0 now and a ramp of -0.25 it is 0.25 * 3.0 + 0.75 * 2.0 = 2.25. First
    // gear is left out because the index below it is neutral.
    if (a < 0.0f && i > 2) {
        const float b = std::min(-a, 1.0f);
        return b * g.gearRatios[i - 1] + (1.0f - b) * r;
    }
    if (a > 0.0f && i < g.topGear + 1 && i + 1 < CarGearbox::kRatioCount) {
        const float b = std::min(a, 1.0f);
        return b * g.gearRatios[i + 1] + (1.0f - b) * r;
    }
    return r;
}

// Compares the engine speed each gear would give at the present wheel speed and returns the index
// nearest to the target. The result is 0 if no gear fits the window.
s32 PhysCar::BestGearIndex(float targetRpm) const {
    const CarGearbox& g = m_gearbox;
    const float meanSpeed = MeanEnabledWheelSpeed();
    const float rpm = GetEngineRpm();
    // The window is widened around the present speed, so an engine already outside the shift
    // limits still finds its own speed inside: at 6000 rpm with an upper limit of 5500, the bound
    // is 6060.
    const float upper = std::max(1.01f * rpm, g.gearUpLimitRPM);
    const float lower = std::min(g.gearDownLimitRPM, 0.99f * rpm);
    s32 best = 0;
    float bestDistance = m_engine.engineRPMLimiter;
    const s32 last = std::min(g.topGear + 1, CarGearbox::kRatioCount - 1);
    for (s32 i = 0; i <= last; ++i) {
        float m = g.finalDrive * g.gearRatios[i] * meanSpeed;
        // With the current gear fully engaged, the engine's real speed counts when it is above the
        // one computed from the wheels.
        if (i == g.gearIndex && g.shiftRamp == 0.0f && g.shiftTimer == 0.0f && m_engine.clutch == 0.0f &&
            m_engine.engineSpeed > m)
            m = m_engine.engineSpeed;
        m = static_cast<float>(m * kRadPerSecondToRpm);
        if (!(lower < m && m < upper)) continue;
        const float distance = std::fabs(m - targetRpm);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

namespace {
s32 RatioIndex(s32 i) {
    // Callers count 0 for reverse and 1 for first gear, so positive numbers skip the neutral slot:
    // 1 becomes 2. Negative numbers also mean reverse.
    const s32 k = std::max(i, 0);
    return k > 0 ? k + 1 : k;
}

}  // namespace

void PhysCar::SetGearRatio(s32 index, float ratio) {
    const s32 k = RatioIndex(index);
    // A zero ratio would divide the driveline's reflected inertia by zero.
    if (k >= CarGearbox::kRatioCount || !NonZero(ratio)) return;
    // The sign is fixed by the slot and the caller's is ignored: reverse is stored negative, the
    // forward gears positive. GetGearRatio returns the magnitude.
    m_gearbox.gearRatios[k] = k == 0 ? -std::fabs(ratio) : std::fabs(ratio);
}

float PhysCar::GetGearRatio(s32 index) const {
    const s32 k = RatioIndex(index);
    return k < CarGearbox::kRatioCount ? std::fabs(m_gearbox.gearRatios[k]) : 0.0f;
}

void PhysCar::SetTopGear(s32 n) { m_gearbox.topGear = std::clamp(n, 1, 25); }

void PhysCar::SetManualShifting(s32 v) {
    if (v == 0 || v == 1) m_gearbox.manualShifting = v;
}

void PhysCar::SetEngineRpm(float rpm) { m_engine.engineSpeed = static_cast<float>(rpm * kRpmToRadPerSecond); }

float PhysCar::GetEngineRpm() const { return static_cast<float>(m_engine.engineSpeed * kRadPerSecondToRpm); }

// The stored load can exceed 1, since EngineSideStep limits it from below only.
float PhysCar::GetEngineLoad() const { return std::min(m_engine.engineLoad, 1.0f); }

void PhysCar::SetRevLimiter(float rpm, float penaltySeconds) {
    m_engine.engineRPMLimiter = rpm;
    // The limiter's fuel cut divides by the penalty: a zero or negative one
    // keeps the previous penalty.
    if (penaltySeconds > 0.0f) m_engine.engineRPMLimiterPenalty = penaltySeconds;
}

void PhysCar::GetTurbo(float* max, float* pressure, float* deficit) const {
    if (max) *max = m_engine.maxTurboPressure;
    if (pressure) *pressure = m_engine.turboPressure;
    if (deficit) *deficit = m_engine.turboDeficit;
}

void PhysCar::SetFinalDrive(float v) {
    // A zero here would make the total ratio zero in each gear, which InGear takes for neutral.
    if (NonZero(v)) m_gearbox.finalDrive = v;
}

void PhysCar::SetEngineInertiaRatio(float v) {
    // The engine and driveline inertias scale with it; zero would divide.
    if (Positive(v)) m_engine.engineInertiaRatio = v;
}

void PhysCar::SetPeakTorque(float torque, float rpm) {
    // The inertias scale with the peak torque and the friction divides by
    // its rpm: neither may be zero.
    if (!Positive(torque) || !Positive(rpm)) return;
    m_engine.peakTorque = torque;
    m_engine.peakTorqueRpm = rpm;
    BuildDefaultTorqueCurve();
}

// Replaces the samples already stored. CurveTorque expects rising rpm, which these four have when
// the peak lies between 2000 and 8000 rpm.
void PhysCar::BuildDefaultTorqueCurve() {
    const float t = m_engine.peakTorque;
    SetTorqueSampleCount(4);
    SetTorqueSample(0, 1000.0f, 0.35f * t);
    SetTorqueSample(1, 2000.0f, 0.6f * t);
    SetTorqueSample(2, m_engine.peakTorqueRpm, t);
    SetTorqueSample(3, 8000.0f, 0.7f * t);
    FinishTorqueCurve();
}

void PhysCar::SetTorqueSampleCount(s32 n) { m_engine.torqueSampleCount = std::clamp(n, 0, 32); }

void PhysCar::SetTorqueSample(s32 index, float rpm, float torque) {
    if (index < 0 || index >= m_engine.torqueSampleCount) return;
    m_engine.torqueSampleRpm[index] = rpm;
    m_engine.torqueSampleTorque[index] = torque;
}

void PhysCar::FinishTorqueCurve() {
    CarEngine& e = m_engine;
    float peak = 0.0f, peakRpm = 0.0f;
    for (s32 i = 0; i < e.torqueSampleCount; ++i) {
        if (i == 0 || e.torqueSampleTorque[i] > peak) {
            peak = e.torqueSampleTorque[i];
            peakRpm = e.torqueSampleRpm[i];
        }
    }
    // A curve without a positive peak at a positive rpm would give the
    // engine no inertia: the previous peak and inertias stay.
    if (!Positive(peak) || !Positive(peakRpm)) return;
    e.peakTorque = peak;
    e.peakTorqueRpm = peakRpm;
    // Filled in once, while still zero; a later curve with another peak leaves the clutch's
    // capacity alone.
    if (e.clutchTorque == 0.0f) e.clutchTorque = 1.5f * e.peakTorque;
    e.starterTorque = 0.2f * e.peakTorque;
    // For a peak of 400 N·m and a ratio of 1, d is 2: the engine gets an inertia of 0.35 and each
    // driveline part 0.1.
    const float d = e.peakTorque * e.engineInertiaRatio * 0.005f;
    e.drivelineInertiaB = d * 0.05f;
    e.engineInertia = d * 0.175f;
    e.drivelineInertiaA = d * 0.05f;
}

// N·m times rad/s gives watts, which the factor turns into horsepower: 200 N·m at 300 rad/s is
// 60000 W, or about 81.6.
float PhysCar::GetEnginePowerHp() const { return m_engine.engineTorque * m_engine.engineSpeed * 0.0013596f; }

s32 PhysCar::GetTorqueOverride() const { return static_cast<s32>(m_engine.torqueOverride); }

float PhysCar::CurveTorque(float rpm) const {
    const CarEngine& e = m_engine;
    const s32 n = e.torqueSampleCount;
    if (n <= 0) return 0.0f;
    if (n == 1) return e.torqueSampleTorque[0];
    s32 d = 0;
    while (d < n - 1 && rpm >= e.torqueSampleRpm[d + 1]) ++d;
    // Beyond the last sample the final segment is extended, down to zero at the lowest. If it
    // falls from 400 at 4000 rpm to 280 at 8000, then 10000 rpm gives 220. Below the first sample
    // the torque stays at that sample's value.
    if (d == n - 1) d = n - 2;
    if (rpm < e.torqueSampleRpm[d]) return e.torqueSampleTorque[0];
    const float r0 = e.torqueSampleRpm[d], r1 = e.torqueSampleRpm[d + 1];
    const float t0 = e.torqueSampleTorque[d], t1 = e.torqueSampleTorque[d + 1];
    // Two samples at one rpm give a step, not a division by zero.
    const float t = r1 != r0 ? t0 + (t1 - t0) * (rpm - r0) / (r1 - r0) : t1;
    return std::max(t, 0.0f);
}

float PhysCar::EngineTorque(float rpm, float curveTorque) const {
    const CarEngine& e = m_engine;
    // The override replaces the whole sum: friction, starter, limiter and stall have no effect
    // while it is on.
    if (e.torqueOverrideEnabled != 0) return e.torqueOverride;
    // Friction grows with speed and reaches twice the brake ratio times the peak torque at the
    // peak's rpm. It is off below 10 rpm, so it does not turn a stopped engine backwards.
    const float friction =
        rpm >= 10.0f ? (rpm * 1.5f / e.peakTorqueRpm + 0.5f) * e.engineBrakeTorqueRatio * e.peakTorque : 0.0f;
    float boosted = curveTorque * 1.14f;
    if (e.maxTurboPressure > 0.0f) boosted *= e.turboPressure * 0.5f + 1.0f;
    float starter = 0.0f;
    if (e.starter > 0.1f && e.starterMaxRPM != 0.0f) {
        // The factor 5 holds the starter at full torque up to 80 % of its maximum speed and then
        // fades it to zero there. Above that it drags, by at most 0.3 of its torque.
        starter = std::clamp((e.starterMaxRPM - rpm) * e.starterTorque * 5.0f / e.starterMaxRPM,
                             -0.3f * e.starterTorque, e.starterTorque) *
                  e.starter;
    }
    if (e.stalled != 0) return rpm > 10.0f ? starter - friction : starter;
    // The idle throttle is a floor that the pedal fills up from: idle 0.1 and pedal 0.5 give 0.55,
    // and a full pedal still gives 1.
    const float pedal = (1.0f - e.idleThrottle) * e.throttleEffective + e.idleThrottle;
    return pedal * boosted * e.fuelFactor - friction + starter;
}

void PhysCar::UpdateTurbo(float dt) {
    CarEngine& e = m_engine;
    if (m_simpleWheelMode != 0 || e.maxTurboPressure == 0.0f) return;
    // The target follows the engine's power: 150 hp gives 0.55. Pressure approaches it at a rate
    // proportional to the gap, twice as fast upwards as downwards. turboDeficit is negative while
    // pressure is lacking.
    const float target = std::max(GetEnginePowerHp(), 0.0f) * 0.0033333334f + 0.05f;
    e.turboDeficit = e.turboPressure - target;
    float rise = (target - e.turboPressure) * dt;
    if (e.turboPressure < target) rise *= 2.0f;
    e.turboPressure = std::max(std::min(e.turboPressure + rise, e.maxTurboPressure), 0.0f);
}

float PhysCar::LimiterFuelFactor(float h, float restriction) {
    CarEngine& e = m_engine;
    // Above the limit the timer is held at the full penalty, then runs down once the speed falls.
    // The cut fades with it: with a penalty of 0.2 s and 0.1 s left, the factor is 0.5. While the
    // limiter is active it replaces the caller's restriction.
    const float v = GetEngineRpm() > e.engineRPMLimiter ? e.engineRPMLimiterPenalty : e.revLimiterTimer;
    if (v > 0.0f && e.engineRPMLimiterPenalty > 0.0f) restriction = v / e.engineRPMLimiterPenalty;
    e.revLimiterTimer = std::max(v - h, 0.0f);
    float factor = 1.0f;
    if (restriction > 0.0f) {
        factor = 1.0f - std::min(restriction, 1.0f);
        e.throttleEffective = e.throttle * factor;
    } else {
        // A cut acts at once, but the throttle returns at a rate of 5 per second, so full throttle
        // takes about 0.2 s to come back.
        e.throttleEffective = MoveToward(e.throttleEffective, e.throttle, 5.0f * h);
    }
    return factor;
}

void PhysCar::EnginePostStep(float dt) {
    CarEngine& e = m_engine;
    CarGearbox& g = m_gearbox;
    g.shiftTimer = std::max(g.shiftTimer - dt, 0.0f);
    g.shiftLockTimer = std::max(g.shiftLockTimer - dt, 0.0f);
    const float rpm = GetEngineRpm();
    const bool timersIdle = g.shiftTimer == 0.0f && g.shiftLockTimer == 0.0f;
    if (g.manualShifting == 0 && g.gearIndex != 1) {
        if (g.gearChangeTargetRPM != 0.0f) {
            // A shift in this mode sets the delay to -1, so a second passes before another gear is
            // considered. After that a different gear must be preferred for more than 0.1 s, which
            // keeps a brief change of speed from causing a shift.
            if (g.shiftDelay < 0.0f) {
                g.shiftDelay += dt;
            } else {
                const s32 target = BestGearIndex(g.gearChangeTargetRPM);
                if (target == g.gearIndex) {
                    g.shiftDelay = 0.0f;
                } else {
                    g.shiftDelay += dt;
                    if (g.gearIndex < target && g.gearIndex > 1 && e.clutch < 0.2f && g.shiftRamp == 0.0f &&
                        timersIdle && g.shiftDelay > 0.1f) {
                        ShiftUp();
                        g.shiftDelay = -1.0f;
                    }
                    if (target < g.gearIndex && g.gearIndex > 2 && g.shiftTimer == 0.0f && g.shiftLockTimer == 0.0f &&
                        g.shiftDelay > 0.1f) {
                        ShiftDown();
                        g.shiftDelay = -1.0f;
                    }
                }
            }
        } else {
            g.shiftDelay = rpm > g.gearUpLimitRPM ? g.shiftDelay + dt : 0.0f;
            if (rpm > g.gearUpLimitRPM && g.gearIndex > 1 && e.clutch < 0.2f && g.shiftRamp == 0.0f && timersIdle &&
                g.shiftDelay > 0.1f) {
                ShiftUp();
            } else if (rpm < g.gearDownLimitRPM && g.gearIndex > 2 && timersIdle) {
                ShiftDown();
            }
        }
    }

    g.shiftRamp = MoveToward(g.shiftRamp, 0.0f, e.automaticClutch * dt);
    // The throttle dips in the middle of a shift: the factor is 1 at a ramp of 1 or -1, 0 at one
    // half and 1 again when the ramp has run out.
    if (e.automaticClutch != 0.0f) e.throttle *= std::fabs(2.0f * std::fabs(g.shiftRamp) - 1.0f);

    e.idleThrottle = 0.01f;
    const float twiceIdle = 2.0f * e.engineIdleRPM;
    if (rpm < twiceIdle && twiceIdle > 0.0f) {
        // The idle throttle opens as the engine falls below twice its idle speed. For an idle of
        // 800 rpm, 1200 rpm gives 0.25 * 0.25 + 0.01 = 0.0725, while 400 rpm would give 0.5725 and
        // is capped at 0.5.
        const float u = (twiceIdle - rpm) / twiceIdle;
        float idle = 0.25f * u + 0.01f;
        if (rpm < e.engineIdleRPM) idle += 0.5f * u;
        e.idleThrottle = std::min(idle, 0.5f);
    }

    if (e.automaticClutch != 0.0f) {
        const float i = e.engineIdleRPM * 0.001f;
        const bool braking = m_controls.brake != 0.0f;
        float low = 1000.0f * i, high = 1200.0f * i;
        // Equal bounds leave the band empty, so the division by high - low below is not reached.
        if (braking || e.throttle == 0.0f) low = high = 2200.0f * i;
        if (m_speed > 10.0f) {
            low = 800.0f * i;
            high = 1000.0f * i;
        }
        const float cl = e.clutch;
        const float step = e.automaticClutch * dt;
        // Within the band the clutch closes as the speed rises: for an idle of 1000 rpm at low
        // road speed under throttle, 1100 rpm gives 0.5. Outside it the clutch closes by one step.
        float target = low <= rpm && rpm < high ? 1.0f - (rpm - low) / (high - low) : cl - step;
        target = std::clamp(target, 0.0f, 1.0f);
        // 0.8 is enough to release the clutch fully, because EngineSideStep multiplies it by 1.25.
        if (rpm < low && braking) target = std::max(target, 0.8f);
        // A car given no throttle near standstill is held out of gear: its
        // idle throttle alone would push it along, as an automatic creeps.
        if (e.throttle == 0.0f && m_speed < kRestingSpeed) target = 1.0f;
        // Whatever target was chosen above, the clutch moves by at most one step from its old
        // value.
        e.clutch = std::clamp(target, cl - step, cl + step);
    }

    if (g_vdWorld.extendedModel != 0) {
        if (rpm < e.engineCutRPM) e.stalled = 1;
        if (e.stalled != 0) {
            e.starterTimer = e.starter > 0.1f ? e.starterTimer + dt : 0.0f;
            if (rpm > e.engineCutRPM) {
                // Above the cut speed the engine runs again as soon as the starter is released, or
                // after more than a second of cranking if it is still held.
                if (e.starter == 0.0f) {
                    e.stalled = 0;
                } else if (e.starterTimer > 1.0f) {
                    e.starterTimer = 0.0f;
                    e.stalled = 0;
                }
            }
        }
    }
}

}  // namespace tavik
