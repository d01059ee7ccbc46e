#pragma once
// The game around a lesson's objectives: cars with every gameplay row and a
// box body on the physics stand-in, local drivers whose HUDs have popups
// (the real popup model, read back as the record of what was asked), and a
// lesson module with a held-in-air object. Objectives are checked one tick
// at a time.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/tutorial/lesson_fixture.h"
#include "app/vehicle/component_tables_fixture.h"
#include "config/game_scene_config.h"
#include "gameplay/checkpoint_system.h"
#include "gameplay/player_system.h"
#include "gameplay/reset_system.h"
#include "gameplay/upgrades_system.h"
#include "gameplay/wrong_way_system.h"
#include "hud/hud_manager.h"
#include "hud/popups.h"
#include "physx/physx.h"
#include "tavik/lua/lua.h"
#include "tavik/phys/physx_actor.h"
#include "tavik/phys/physx_api.h"
#include "tavik/phys/physx_scene.h"
#include "gameplay/heldinair.h"
#include "tutorial/tutorial_module.h"
#include "vehicle/game_vehicle.h"

namespace tavik::test {

class LessonWorld {
public:
    // numHuds local HUDs, each with its popups.
    explicit LessonWorld(u32 capacity = 4, u32 numHuds = 1) : m_scope(32u << 20) {
        Scope& s = m_scope.Get();
        m_api = s.New<PhysXApi>(nullptr, false);
        m_scene = s.New<PhysXScene>(s, *m_api, nullptr, 1.0 / 60.0, 0, 0.0, 10);
        PhysicsMaterialDesc desc;
        desc.name = "car";
        m_material = s.New<PhysicsMaterial>(*m_api, desc);
        tables = s.New<ComponentTables>(s, capacity);
        vehicles = s.New<GameVehicleSystem>(s, capacity, nullptr, nullptr, false);
        Data().m_vehicles = vehicles;
        // The drivers' table makes its own vehicles; theirs are set per test.
        GameSceneConfig cfg;
        cfg.clients[0].numPlayers = capacity;
        cfg.raceRules.numRacers = capacity;
        m_playerVehicles = s.New<GameVehicleSystem>(s, capacity, nullptr, nullptr, false);
        players = s.New<PlayerSystem>(s, Data(), cfg, m_noClient, *m_playerVehicles);
        for (u32 i = 0; i < players->NumPlayers(); ++i) players->GetPlayer(int(i))->vehicle = GameVehicleId();
        Data().m_playerSystem = players;

        hud = s.New<HudManager>(numHuds);
        for (u32 h = 0; h < numHuds; ++h) {
            const TaskSection any = TaskSection::FromMask(1);
            hud->m_popups[h] = s.New<Popups>(s, any, any, any, nullptr, nullptr);
        }
        Data().m_hudManager = hud;
        module = s.New<TutorialModule>(s, ArrayView<TutorialActivity* const>(), "lesson", nullptr, &held);
    }
    ~LessonWorld() {
        for (GameVehicle& v : *vehicles) v.ReleaseComponents(Data(), m_lua);
    }
    LessonWorld(const LessonWorld&) = delete;
    LessonWorld& operator=(const LessonWorld&) = delete;

    GameplayData& Data() { return tables->data; }
    Scope& GetScope() { return m_scope.Get(); }
    GameVehicle& Row(GameVehicleId id) { return *vehicles->Find(id); }

    // A car with every row, linked as the set-up links them, a box body at
    // pose and a valid result; hudPlayer >= 0 makes that driver (and its
    // HUD) the car's.
    GameVehicleId AddCar(s32 hudPlayer = 0, const Mat4& pose = Mat4Identity()) {
        const GameVehicleId id = vehicles->CreateVehicle(m_scope.Get());
        GameVehicle& v = Row(id);
        v.m_configLoaded = true;
        tables->AddRaceRows(v, id);
        v.m_wrongWay = tables->wrongWay.Allocate();
        tables->wrongWay.Find(v.m_wrongWay.Get())->vehicle = id;
        v.m_reset = tables->reset.Allocate();
        tables->reset.Find(v.m_reset.Get())->vehicle = id;
        v.m_upgrades = tables->upgrades.Allocate();
        PhysicsBox box;
        auto* body = m_scope.Get().New<PhysXDynamicActor>(*m_scene, box, *m_material, pose, 1.0f, nullptr, nullptr,
                                                          nullptr, nullptr);
        body->SetEnabled(true);
        v.m_body = body;
        v.m_activeVisual = true;
        VehiclePhysicsResult& r = v.m_physicsResult;
        r.valid = true;
        r.vehicle = id;
        r.transform = pose;
        r.wheelsOnGround = 4;
        r.timeSinceContact = 100.0f;
        if (hudPlayer >= 0) {
            Player& p = *players->GetPlayer(hudPlayer);
            p.vehicle = id;
            p.viewportIndex = hudPlayer;
        }
        return id;
    }

    CheckpointComponent& Checkpoint(GameVehicleId id) { return *tables->checkpoint.Find(Row(id).m_checkpoint.Get()); }
    ResetComponent& Reset(GameVehicleId id) { return *tables->reset.Find(Row(id).m_reset.Get()); }
    WrongWayComponent& WrongWay(GameVehicleId id) { return *tables->wrongWay.Find(Row(id).m_wrongWay.Get()); }
    UpgradesComponent& Upgrades(GameVehicleId id) { return *tables->upgrades.Find(Row(id).m_upgrades.Get()); }
    EnergyComponent& Energy(GameVehicleId id) { return *tables->energy.Find(Row(id).m_energy.Get()); }
    PlasmaComponent& Plasma(GameVehicleId id) { return *tables->plasma.Find(Row(id).m_plasma.Get()); }
    Mat4 Pose(GameVehicleId id) {
        Mat4 m;
        vehicles->GetTransform(id, m);
        return m;
    }
    TVec3<float> Velocity(GameVehicleId id) {
        const physx::PxVec3 v = Row(id).m_body->KitActor()->isRigidDynamic()->getLinearVelocity();
        return {v.x, v.y, v.z};
    }

    PopupsModel& PopupModel(u32 h = 0) { return *hud->m_popups[h]->m_model; }

    // One tick of dt for the objective.
    TutorialObjective::Result Check(TutorialObjective& o, float dt = 0.1f, const VehicleUserInput& input = {}) {
        m_time += dt;
        Scope tick(m_scope.Get(), "tick");
        return o.Check(tick, *module, context, Data(), nullptr, LessonTime(m_time, dt), input, m_hooks.hooks);
    }
    // Checks until it passes, at most ticks times; the ticks taken, or -1.
    int TicksToPass(TutorialObjective& o, int ticks, float dt = 0.1f, const VehicleUserInput& input = {}) {
        for (int i = 1; i <= ticks; ++i)
            if (Check(o, dt, input) == TutorialObjective::Pass) return i;
        return -1;
    }

    ComponentTables* tables = nullptr;
    GameVehicleSystem* vehicles = nullptr;
    PlayerSystem* players = nullptr;
    HudManager* hud = nullptr;
    HeldInAir held;
    TutorialModule* module = nullptr;
    ObjectiveContext context;
    double m_time = 1.0;

private:
    LessonScope m_scope;
    PhysXApi* m_api = nullptr;
    PhysXScene* m_scene = nullptr;
    PhysicsMaterial* m_material = nullptr;
    GameVehicleSystem* m_playerVehicles = nullptr;
    GameClient* m_noClient = nullptr;
    LuaState m_lua{nullptr, nullptr};
    CountingHooks m_hooks;
};

}  // namespace tavik::test
