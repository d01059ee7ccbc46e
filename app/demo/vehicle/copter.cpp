#include "vehicle/copter.h"

#include "game/components/user_input.h"
#include "physx/physx.h"

namespace tavik {

void PidController::Reset() {
    m_first = 0;
    m_count = 0;
    output = 0.0;
}

void PidController::Update(double error) { (void)error; }

CopterStates::CopterStates() {
    for (CopterState& s : m_states) s = CopterState{};
}

CopterState* CopterStates::Find(GameVehicleId id) {
    return id.IsValid() && id.Index() < kCount ? &m_states[id.Index()] : nullptr;
}

const CopterState* CopterStates::Find(GameVehicleId id) const {
    return id.IsValid() && id.Index() < kCount ? &m_states[id.Index()] : nullptr;
}

void CopterStates::PreTick(GameVehicleId, const physx::PxRigidDynamic&, rde::vector<VehicleForce>&, bool,
                           TVec4<float>&, float) {}

void CopterStates::PreUpdate(GameVehicleId, const physx::PxRigidDynamic&, const VehicleUserInput&) {}

void CopterStates::DrawWindow(CopterState&, const physx::PxRigidDynamic&) {}

void CopterPreTick(GameVehicleId id, const physx::PxRigidDynamic& body, rde::vector<VehicleForce>& forces, bool armed,
                   TVec4<float>& droneTilt, float dt) {
    GetCopterStates().PreTick(id, body, forces, armed, droneTilt, dt);
}

void CopterPreUpdate(GameVehicleId id, const physx::PxRigidDynamic& body, const VehicleUserInput& input) {
    GetCopterStates().PreUpdate(id, body, input);
}

}  // namespace tavik
