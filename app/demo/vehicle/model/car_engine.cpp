// The engine, clutch and gearbox of a car: the stores and loads of the
// interface, the torque curve, and the steps the car's phases call. The
// turbo, limiter and post-step logic (shifting, clutch, stall) grow here.
#include <algorithm>
#include <cmath>

#include "vehicle/model/phys_car.h"

namespace tavik {

namespace {
constexpr double kRpmToRadPerSecond = 0.10471975511965977;
constexpr double kRadPerSecondToRpm = 9.549296585513721;
}  // namespace

void PhysCar::SetGear(s32 gear) { m_gearbox.gearIndex = std::clamp(gear + 1, 0, m_gearbox.topGear + 1); }

s32 PhysCar::ShiftUp() {
    if (m_gearbox.gearIndex < m_gearbox.topGear + 1) ++m_gearbox.gearIndex;
    return GetGear();
}

s32 PhysCar::ShiftDown() {
    if (m_gearbox.gearIndex > 0) --m_gearbox.gearIndex;
    return GetGear();
}

namespace {
s32 RatioIndex(s32 i) {
    const s32 k = std::max(i, 0);
    return k > 0 ? k + 1 : k;
}
}  // namespace

void PhysCar::SetGearRatio(s32 index, float ratio) {
    const s32 k = RatioIndex(index);
    if (k >= CarGearbox::kRatioCount) return;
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

float PhysCar::GetEngineLoad() const { return std::min(m_engine.engineLoad, 1.0f); }

void PhysCar::SetRevLimiter(float rpm, float penaltySeconds) {
    m_engine.engineRPMLimiter = rpm;
    m_engine.engineRPMLimiterPenalty = penaltySeconds;
}

void PhysCar::GetTurbo(float* max, float* pressure, float* deficit) const {
    if (max) *max = m_engine.maxTurboPressure;
    if (pressure) *pressure = m_engine.turboPressure;
    if (deficit) *deficit = m_engine.turboDeficit;
}

void PhysCar::SetPeakTorque(float torque, float rpm) {
    m_engine.peakTorque = torque;
    m_engine.peakTorqueRpm = rpm;
    BuildDefaultTorqueCurve();
}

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
    for (s32 i = 0; i < e.torqueSampleCount; ++i) {
        if (i == 0 || e.torqueSampleTorque[i] > e.peakTorque) {
            e.peakTorque = e.torqueSampleTorque[i];
            e.peakTorqueRpm = e.torqueSampleRpm[i];
        }
    }
    if (e.clutchTorque == 0.0f) e.clutchTorque = 1.5f * e.peakTorque;
    e.starterTorque = 0.2f * e.peakTorque;
    const float d = e.peakTorque * e.engineInertiaRatio * 0.005f;
    e.drivelineInertiaB = d * 0.05f;
    e.engineInertia = d * 0.175f;
    e.drivelineInertiaA = d * 0.05f;
}

float PhysCar::GetEnginePowerHp() const { return m_engine.engineTorque * m_engine.engineSpeed * 0.0013596f; }

s32 PhysCar::GetTorqueOverride() const { return static_cast<s32>(m_engine.torqueOverride); }

void PhysCar::UpdateTurbo(float) {}

float PhysCar::LimiterFuelFactor(float) { return 1.0f; }

void PhysCar::EnginePostStep(float) {}

}  // namespace tavik
