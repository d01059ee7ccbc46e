// Driver controls, axles, tyres, aids and aerodynamics of a car. Steering
// geometry, ABS, traction control, anti-roll bars, rigid-axle camber and the
// aerodynamic impulses grow in the steps below.
#include <initializer_list>

#include "vehicle/model/phys_car.h"

namespace tavik {

void PhysCar::SetSteering(float angle, float, float) { m_steerAngle = angle; }

void PhysCar::SetAxle(AxlePair* axle, s32 left, s32 right) {
    axle->left = left;
    axle->right = right;
    if (IVdWheel* w = GetWheel(left)) static_cast<PhysWheel*>(w)->m_isLeft = 1;
    if (IVdWheel* w = GetWheel(right)) static_cast<PhysWheel*>(w)->m_isLeft = 0;
}

void PhysCar::SetFrontAxle(s32 left, s32 right) { SetAxle(&m_controls.frontAxle, left, right); }
void PhysCar::SetRearAxle(s32 left, s32 right) { SetAxle(&m_controls.rearAxle, left, right); }
void PhysCar::SetRear1Axle(s32 left, s32 right) { SetAxle(&m_controls.rear1Axle, left, right); }
void PhysCar::SetRear2Axle(s32 left, s32 right) { SetAxle(&m_controls.rear2Axle, left, right); }

namespace {
void GetPair(const AxlePair& axle, s32* left, s32* right) {
    if (left) *left = axle.left;
    if (right) *right = axle.right;
}
}  // namespace

void PhysCar::GetFrontAxle(s32* left, s32* right) const { GetPair(m_controls.frontAxle, left, right); }
void PhysCar::GetRearAxle(s32* left, s32* right) const { GetPair(m_controls.rearAxle, left, right); }
void PhysCar::GetRear1Axle(s32* left, s32* right) const { GetPair(m_controls.rear1Axle, left, right); }
void PhysCar::GetRear2Axle(s32* left, s32* right) const { GetPair(m_controls.rear2Axle, left, right); }

void PhysCar::SetAxleTyre(const AxlePair& axle, s32 type, float widthMm, float profilePercent) {
    for (s32 index : {axle.left, axle.right}) {
        if (IVdWheel* w = GetWheel(index)) {
            PhysWheel& wheel = *static_cast<PhysWheel*>(w);
            SetTyreType(wheel.Tyre(), type, widthMm, profilePercent, wheel.m_radius);
        }
    }
    for (s32 index : {axle.left, axle.right})
        if (IVdWheel* w = GetWheel(index)) w->SetWidth(widthMm * 0.001f);
}

void PhysCar::SetFrontTyre(s32 type, float w, float p) { SetAxleTyre(m_controls.frontAxle, type, w, p); }
void PhysCar::SetRearTyre(s32 type, float w, float p) { SetAxleTyre(m_controls.rearAxle, type, w, p); }
void PhysCar::SetRear1Tyre(s32 type, float w, float p) { SetAxleTyre(m_controls.rear1Axle, type, w, p); }
void PhysCar::SetRear2Tyre(s32 type, float w, float p) { SetAxleTyre(m_controls.rear2Axle, type, w, p); }

const TyreModel* PhysCar::AxleTyre(const AxlePair& axle) const {
    return static_cast<u32>(axle.left) < static_cast<u32>(kCarWheelCount) ? &m_wheels[axle.left].Tyre() : nullptr;
}

s32 PhysCar::GetFrontTyreType() const {
    return AxleTyre(m_controls.frontAxle) ? AxleTyre(m_controls.frontAxle)->tyreType : 0;
}
s32 PhysCar::GetRearTyreType() const {
    return AxleTyre(m_controls.rearAxle) ? AxleTyre(m_controls.rearAxle)->tyreType : 0;
}
s32 PhysCar::GetRear1TyreType() const {
    return AxleTyre(m_controls.rear1Axle) ? AxleTyre(m_controls.rear1Axle)->tyreType : 0;
}
s32 PhysCar::GetRear2TyreType() const {
    return AxleTyre(m_controls.rear2Axle) ? AxleTyre(m_controls.rear2Axle)->tyreType : 0;
}
float PhysCar::GetFrontTyreProfile() const {
    return AxleTyre(m_controls.frontAxle) ? AxleTyre(m_controls.frontAxle)->profilePercent : 0.0f;
}
float PhysCar::GetRearTyreProfile() const {
    return AxleTyre(m_controls.rearAxle) ? AxleTyre(m_controls.rearAxle)->profilePercent : 0.0f;
}
float PhysCar::GetRear1TyreProfile() const {
    return AxleTyre(m_controls.rear1Axle) ? AxleTyre(m_controls.rear1Axle)->profilePercent : 0.0f;
}
float PhysCar::GetRear2TyreProfile() const {
    return AxleTyre(m_controls.rear2Axle) ? AxleTyre(m_controls.rear2Axle)->profilePercent : 0.0f;
}
float PhysCar::GetFrontTyreWidth() const {
    return AxleTyre(m_controls.frontAxle) ? AxleTyre(m_controls.frontAxle)->widthMm : 0.0f;
}
float PhysCar::GetRearTyreWidth() const {
    return AxleTyre(m_controls.rearAxle) ? AxleTyre(m_controls.rearAxle)->widthMm : 0.0f;
}
float PhysCar::GetRear1TyreWidth() const {
    return AxleTyre(m_controls.rear1Axle) ? AxleTyre(m_controls.rear1Axle)->widthMm : 0.0f;
}
float PhysCar::GetRear2TyreWidth() const {
    return AxleTyre(m_controls.rear2Axle) ? AxleTyre(m_controls.rear2Axle)->widthMm : 0.0f;
}

float PhysCar::AxleAligningTorque(const AxlePair& axle) const {
    float sum = 0.0f;
    for (s32 index : {axle.left, axle.right})
        if (static_cast<u32>(index) < static_cast<u32>(kCarWheelCount)) sum += m_wheels[index].GetAligningSum();
    return sum;
}

float PhysCar::GetFrontAligningTorque() const { return AxleAligningTorque(m_controls.frontAxle); }
float PhysCar::GetRearAligningTorque() const { return AxleAligningTorque(m_controls.rearAxle); }

void PhysCar::SetTractionControlParams(float slipThreshold, float slipScale, float maxFuelRestriction,
                                       float kmhThreshold) {
    m_controls.tcSlipThreshold = slipThreshold;
    m_controls.tcSlipScale = slipScale;
    m_controls.tcMaxFuelRestriction = maxFuelRestriction;
    m_controls.tcKmhThreshold = kmhThreshold;
}

void PhysCar::ComputeAeroImpulses(float, s32) { m_aeroImpulsePerSubstep = m_pitchImpulsePerSubstep = {}; }

void PhysCar::ApplyRigidAxleCamber(const AxlePair&) {}

void PhysCar::ApplyAntiRollBars() {}

bool PhysCar::ApplyBrakes(s32 wheel, float) {
    PhysWheel& w = m_wheels[wheel];
    w.m_brakeTorque = w.m_brakeTorqueRequest;
    return false;
}

float PhysCar::TractionControlFuelFactor(float) { return 1.0f; }

}  // namespace tavik
