#pragma once
// Rows given a chassis body and a physics vehicle directly, without the
// scene's instantiation, so the table's operations act on real bodies and
// queue into the real vehicle system.
#include <vector>

#include "app/vehicle/vehicle_scene_fixture.h"

namespace tavik::test {

class GameVehicleSceneTest : public VehicleSceneTest {
protected:
    explicit GameVehicleSceneTest(u32 capacity = 4) : VehicleSceneTest(capacity) {}

    // A configured row with its body at pose.
    GameVehicleId AddCar(const Mat4& pose, const VehicleConfig& c = DefaultVehicleConfig()) {
        const GameVehicleId id = AddVehicle(c);
        VdVehicle* pv = Vehicle(m_scope.Get(), c, pose);
        Row(id).m_physicsVehicle = pv;
        Row(id).m_body = pv->actor;
        return id;
    }
    GameVehicleId AddCar(const VehicleConfig& c = DefaultVehicleConfig()) {
        return AddCar(Mat4Translation(TVec3<float>{0.0f, 0.8f, 0.0f}), c);
    }

    // The input calls and the changes queued since the last drain.
    std::vector<VehicleInputCall> QueuedInputs() {
        std::vector<VehicleInputCall> calls;
        for (u32 i = 0; i < System().inputCalls.Size(); ++i) calls.push_back(System().inputCalls[i]);
        return calls;
    }
    u32 QueuedChanges() { return System().lazyCalls.Size(); }
};

}  // namespace tavik::test
