#pragma once

// A physics scene with the vehicle table, the component tables, the player
// table and the vehicles' own collision group, as the gameplay data sets
// them up before it instantiates the vehicles. The wheel-ray filter flags
// are process-wide: they are restored afterwards.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/vehicle/vd_vehicle_fixture.h"
#include "app/vehicle/component_tables_fixture.h"
#include "config/game_scene_config.h"
#include "gameplay/player_system.h"
#include "tavik/lua/lua.h"
#include "vehicle/game_vehicle.h"

namespace tavik::test {

constexpr float kHalfPi = 1.57079632679f;

// A vector's three coordinates, for comparing with EXPECT_EQ.
inline std::vector<float> Xyz(const TVec3<float>& v) { return {v.x, v.y, v.z}; }
inline std::vector<float> Xyz(const TVec4<float>& v) { return {v.x, v.y, v.z}; }


// The built-in car with a collision box the size of its body.
inline VehicleConfig BoxedCarConfig() {
    VehicleConfig c = DefaultVehicleConfig();
    c.collision.type = VehicleCollision::Box;
    c.collision.size = {c.bodySize.x, c.bodySize.y, c.bodySize.z};
    c.collision.offset = {0.0f, c.bodySize.y * 0.5f, 0.0f};
    return c;
}

class VehicleSceneTest : public VdVehicleTest {
protected:
    explicit VehicleSceneTest(u32 capacity = 4) : m_capacity(capacity) {}

    void SetUp() override {
        VdVehicleTest::SetUp();
        m_savedFilter = g_wheelRayFilterFlags;
        Scope& s = m_scope.Get();
        m_tables = s.New<ComponentTables>(s, m_capacity);
        m_system = s.New<GameVehicleSystem>(s, m_capacity, nullptr, nullptr, false);
        // No players: a vehicle of these tests has none unless a test adds one.
        GameSceneConfig noPlayers;
        noPlayers.clients[0].numPlayers = 0;
        m_players = s.New<PlayerSystem>(s, Data(), noPlayers, m_noClient, *m_system);
        m_group = s.New<PhysXCollisionGroup>(*m_scene, CollisionGroupType::OwnDynamicGroup);
        Data().m_vehicles = m_system;
        Data().m_playerSystem = m_players;
        Data().m_raceRules.collision = false;
        m_tables->wind.m_vehicleSystem = m_system;
        m_targets = {m_system, &m_tables->energy, &m_tables->kers, &m_tables->booster};
        m_system->m_minPosition = {-1000.0f, -1000.0f, -1000.0f};
        m_system->m_maxPosition = {1000.0f, 1000.0f, 1000.0f};
    }
    void TearDown() override {
        // Rows give their component ids back before the tables go.
        for (GameVehicle& v : *m_system) v.ReleaseComponents(Data(), m_lua);
        VdVehicleTest::TearDown();
        g_wheelRayFilterFlags = m_savedFilter;
    }

    GameplayData& Data() { return m_tables->data; }
    GameVehicle& Row(GameVehicleId id) { return *m_system->Find(id); }
    VdVehicle* Vd(GameVehicleId id) { return static_cast<VdVehicle*>(Row(id).m_physicsVehicle.Get()); }

    GameVehicleId AddVehicle(const VehicleConfig& c = BoxedCarConfig()) {
        const GameVehicleId id = m_system->CreateVehicle(m_scope.Get());
        Row(id).m_vehicleConfig = c;
        Row(id).m_configLoaded = true;
        return id;
    }
    // Releases the row's components first, as the scene does.
    void Remove(GameVehicleId id) {
        Row(id).ReleaseComponents(Data(), m_lua);
        m_system->Release(id);
    }
    // numDrivers drivers of this machine in place of the empty player table,
    // built over a vehicle table of their own so the scene's vehicles keep
    // their slots; their rows start without a vehicle.
    PlayerSystem& MakeDrivers(u32 numDrivers) {
        GameSceneConfig cfg;
        cfg.clients[0].numPlayers = numDrivers;
        cfg.raceRules.numRacers = numDrivers;
        Scope& s = m_scope.Get();
        auto* own = s.New<GameVehicleSystem>(s, numDrivers, nullptr, nullptr, false);
        m_players = s.New<PlayerSystem>(s, Data(), cfg, m_noClient, *own);
        for (int i = 0; i < int(numDrivers); ++i) m_players->GetPlayer(i)->vehicle = GameVehicleId();
        Data().m_playerSystem = m_players;
        return *m_players;
    }
    void Instantiate() {
        m_system->InstantiateScene(m_scope.Get(), Data(), m_targets, *m_scene, m_group, *m_road, *m_players);
    }

    // A 1 kg box of 1 m for a row that has no physics vehicle, enabled at
    // pose, with the row's callbacks.
    PhysXDynamicActor* StandInBody(GameVehicleId id, const Mat4& pose = Mat4Identity()) {
        PhysicsBox box;
        auto* body = m_scope.Get().New<PhysXDynamicActor>(*m_scene, box, *m_road, pose, 1.0f, nullptr, &Row(id),
                                                          &GameVehicle::TouchCallback, &GameVehicle::TriggerCallback);
        body->SetEnabled(true);
        Row(id).m_body = body;
        return body;
    }
    static physx::PxVec3 Velocity(PhysicsDynamicActor* body) {
        return body->KitActor()->isRigidDynamic()->getLinearVelocity();
    }
    static physx::PxVec3 AngularVelocity(PhysicsDynamicActor* body) {
        return body->KitActor()->isRigidDynamic()->getAngularVelocity();
    }

    // The gameplay's tick hooks with no services but the fixture's Lua state.
    void GameplayPreTick(Scope& tickScope, float dt) {
        Data().OnPreTick(tickScope, GameplayServices(), HookTime(dt), {}, false);
    }
    void GameplayPostTick(Scope& tickScope, float dt = 1.0f / 60.0f) {
        Data().OnPostTick(tickScope, GameplayServices(), HookTime(dt), {}, false);
    }
    // The gameplay's tick hooks around the physics steps, as the scene sets them.
    PhysicsStepCallbacks GameplayTickHooks() {
        PhysicsStepCallbacks callbacks;
        callbacks.onPreTick = m_preTickHook;
        callbacks.onSimOverride = m_simOverrideHook;
        callbacks.onPostTick = m_postTickHook;
        return callbacks;
    }
    GameplayData::Services GameplayServices() {
        GameplayData::Services s;
        s.lua = &m_lua;
        return s;
    }
    FrameTimeSample HookTime(float dt) {
        FrameTimeSample t;
        t.previousTime = m_hookTime;
        m_hookTime += dt;
        t.time = m_hookTime;
        t.dt = dt;
        t.tick = ++m_hookTick;
        return t;
    }
    double m_hookTime = 0.0;
    u32 m_hookTick = 0;
    struct PreTickHook {
        VehicleSceneTest* test;
        void operator()(double, float dt) const { test->GameplayPreTick(test->m_frame.Get(), dt); }
    } m_preTickHook{this};
    struct SimOverrideHook {
        VehicleSceneTest* test;
        void operator()(double, float dt) const { test->Data().OnVehicleSimOverride(dt); }
    } m_simOverrideHook{this};
    struct PostTickHook {
        VehicleSceneTest* test;
        void operator()(double, float) const { test->GameplayPostTick(test->m_frame.Get()); }
    } m_postTickHook{this};

    u32 m_capacity;
    ComponentTables* m_tables = nullptr;
    GameVehicleSystem* m_system = nullptr;
    PlayerSystem* m_players = nullptr;
    GameClient* m_noClient = nullptr;
    PhysXCollisionGroup* m_group = nullptr;
    UpgradeTargetSystems m_targets;
    LuaState m_lua{nullptr, nullptr};

private:
    int m_savedFilter = 0;
};

}  // namespace tavik::test
