#pragma once
// A vehicle table over a physics scene: rows given a chassis body and a
// physics vehicle the way a loaded scene gives them, so the table's
// operations act on real bodies and queue into the real vehicle system.
#include "app/game/vd_vehicle_fixture.h"
#include "tavik/core/math/mat4.h"
#include "vehicle/game_vehicle.h"

namespace tavik::test {

class GameVehicleSceneTest : public VdVehicleTest {
protected:
    GameVehicleSystem& Table(u32 capacity = 4) {
        if (!m_table) m_table = m_scope.Get().New<GameVehicleSystem>(m_scope.Get(), capacity, nullptr, nullptr, false);
        return *m_table;
    }
    GameVehicle& Row(GameVehicleId id) { return *Table().Find(id); }
    // A configured row without a body (not instantiated yet).
    GameVehicleId AddBareRow(const VehicleConfig& c = DefaultVehicleConfig()) {
        const GameVehicleId id = Table().CreateVehicle(m_scope.Get());
        GameVehicle& v = Row(id);
        v.m_vehicleConfig = c;
        v.m_configLoaded = true;
        return id;
    }
    // A configured row with its body at pose.
    GameVehicleId AddCar(const Mat4& pose, const VehicleConfig& c = DefaultVehicleConfig()) {
        const GameVehicleId id = AddBareRow(c);
        VdVehicle* pv = Vehicle(m_scope.Get(), c, pose);
        GameVehicle& v = Row(id);
        v.m_physicsVehicle = pv;
        v.m_body = pv->actor;
        return id;
    }
    GameVehicleId AddCar(const VehicleConfig& c = DefaultVehicleConfig()) {
        return AddCar(Mat4Translation(TVec3<float>{0.0f, 0.8f, 0.0f}), c);
    }
    VdVehicle& Physics(GameVehicleId id) { return static_cast<VdVehicle&>(*Row(id).m_physicsVehicle); }

    // The input calls queued since the last drain.
    std::vector<VehicleInputCall> QueuedInputs() {
        std::vector<VehicleInputCall> calls;
        for (u32 i = 0; i < System().inputCalls.Size(); ++i) calls.push_back(System().inputCalls[i]);
        return calls;
    }
    u32 QueuedChanges() { return System().lazyCalls.Size(); }

    GameVehicleSystem* m_table = nullptr;
};

}  // namespace tavik::test
