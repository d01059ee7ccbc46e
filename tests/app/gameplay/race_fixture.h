#pragma once
// A headless race: the vehicle table with no model pool, part catalogue,
// physics scene or script, every component table, and physics results that
// the tests write themselves. Each vehicle gets the rows the vehicle set-up
// would give it, linked the same way.
#include <gtest/gtest.h>

#include <vector>

#include "app/vehicle/component_tables_fixture.h"
#include "gameplay/controller_task.h"
#include "vehicle/vd_vehicle.h"
#include "gameplay/frame_time_sample.h"
#include "gameplay/gameplay_data.h"
#include "support/harness.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/alloc/stack.h"
#include "tavik/core/math/mat4.h"
#include "vehicle/game_vehicle.h"

namespace tavik::test {

class RaceTest : public ::testing::Test {
protected:
    explicit RaceTest(u32 capacity = 4) : m_capacity(capacity) {}

    void SetUp() override {
        m_tables = m_scope.New<ComponentTables>(m_scope, m_capacity);
        m_vehicles = m_scope.New<GameVehicleSystem>(m_scope, m_capacity, nullptr, nullptr, false);
        Data().m_vehicles = m_vehicles;
    }
    void TearDown() override {
        for (GameVehicle& v : *m_vehicles) v.ReleaseComponents(Data(), m_lua);
    }

    GameplayData& Data() { return m_tables->data; }
    GameVehicle& Vehicle(GameVehicleId id) { return *m_vehicles->Find(id); }

    // A visible vehicle with a row in every per-vehicle table, linked as
    // the set-up links them, and a valid physics result at rest facing +z.
    GameVehicleId AddVehicle(s32 controllerId = 0) {
        const GameVehicleId id = m_vehicles->CreateVehicle(m_scope);
        LinkRows(id, controllerId);
        return id;
    }
    // The rows of AddVehicle for a vehicle made elsewhere (the player table).
    void LinkRows(GameVehicleId id, s32 controllerId) {
        GameVehicle& v = Vehicle(id);
        v.m_configLoaded = true;
        m_tables->AddRaceRows(v, id, controllerId);

        SetMotion(id, {0.0f, 0.0f, 0.0f});
    }

    // The result the vehicle system hands out for id this tick.
    VehiclePhysicsResult& Physics(GameVehicleId id) { return Vehicle(id).m_physicsResult; }
    // Valid, at pose, moving at velocity (world, m/s).
    void SetMotion(GameVehicleId id, const TVec3<float>& velocity, const Mat4& pose = Mat4Identity()) {
        VehiclePhysicsResult& r = Physics(id);
        r.valid = true;
        r.vehicle = id;
        r.transform = pose;
        r.velocity = velocity;
        r.localVelocity = {Dot(velocity, Row3(pose, 0)), Dot(velocity, Row3(pose, 1)), Dot(velocity, Row3(pose, 2))};
        r.speed = r.localVelocity.z * 3.6f;
    }
    // Moving along its forward axis (+z at the identity pose) at speed m/s.
    void SetForwardSpeed(GameVehicleId id, float speed) { SetMotion(id, {0.0f, 0.0f, speed}); }
    void ClearPhysics(GameVehicleId id) { Physics(id).valid = false; }
    // The tick's wheel contacts: kept by the fixture until the next call.
    void SetContacts(GameVehicleId id, std::vector<WheelContact> contacts) {
        m_contacts.push_back(std::move(contacts));
        const std::vector<WheelContact>& kept = m_contacts.back();
        Physics(id).contacts = ArrayView<const WheelContact>(kept.data(), u32(kept.size()));
    }
    static WheelContact Contact(u32 wheel, float skidLong, float skidLat) {
        WheelContact c;
        c.wheelIdx = wheel;
        c.skidLong = skidLong;
        c.skidLat = skidLat;
        return c;
    }

    EnergyComponent& Energy(GameVehicleId id) { return *m_tables->energy.Find(Vehicle(id).m_energy.Get()); }
    PlasmaComponent& Plasma(GameVehicleId id) { return *m_tables->plasma.Find(Vehicle(id).m_plasma.Get()); }
    BoosterComponent& Booster(GameVehicleId id) { return *m_tables->booster.Find(Vehicle(id).m_booster.Get()); }
    FusionComponent& Fusion(GameVehicleId id) { return *m_tables->fusion.Find(Vehicle(id).m_fusion.Get()); }
    KersComponent& Kers(GameVehicleId id) { return *m_tables->kers.Find(Vehicle(id).m_kers.Get()); }
    CheckpointComponent& Checkpoint(GameVehicleId id) {
        return *m_tables->checkpoint.Find(Vehicle(id).m_checkpoint.Get());
    }

    // The next tick's time record: ticks of dt from time 0.
    FrameTimeSample NextTick(float dt = 1.0f / 60.0f) {
        FrameTimeSample t;
        t.previousTime = m_time;
        m_time += dt;
        t.time = m_time;
        t.dt = dt;
        t.tick = ++m_tick;
        return t;
    }

    // The frame's inputs of numUsers local users, all released.
    UserInputs& Inputs(u32 numUsers = 1) {
        if (!m_inputs) m_inputs = m_scope.New<UserInputs>(numUsers);
        m_inputs->numUsers = numUsers;
        return *m_inputs;
    }

    u32 m_capacity;
    std::vector<u8> m_block = std::vector<u8>(8 * 1024 * 1024);
    StackAlloc m_alloc{m_block.data(), m_block.size()};
    Scope m_scope{m_alloc, "scene"};
    ComponentTables* m_tables = nullptr;
    GameVehicleSystem* m_vehicles = nullptr;
    UserInputs* m_inputs = nullptr;
    LuaState m_lua{nullptr, nullptr};
    double m_time = 0.0;
    u32 m_tick = 0;
    std::vector<std::vector<WheelContact>> m_contacts;

private:
    static TVec3<float> Row3(const Mat4& m, u32 i) { return {m[i].x, m[i].y, m[i].z}; }
};

}  // namespace tavik::test
