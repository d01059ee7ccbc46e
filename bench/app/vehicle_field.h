#pragma once
// A field of instantiated vehicles on a road scene, set up as the gameplay
// data does before a race: the component tables, the vehicle table with
// every row configured as the built-in car with a body-sized collision box,
// the player table and the vehicles' collision group.
#include "app/vehicle/component_tables_fixture.h"
#include "config/game_scene_config.h"
#include "gameplay/player_system.h"
#include "road_scene.h"
#include "tavik/lua/lua.h"
#include "tavik/phys/physx_actor.h"

namespace tavik::bench {

struct VehicleField {
    test::ComponentTables* tables = nullptr;
    GameVehicleSystem* vehicles = nullptr;
    GameplayData* data = nullptr;

    // The rows give their component ids back before the tables go.
    void Release() const {
        LuaState lua(nullptr, nullptr);
        for (GameVehicle& v : *vehicles) v.ReleaseComponents(*data, lua);
    }
};

// rules: the race's win condition; races give every vehicle a trail.
inline VehicleField NewVehicleField(Scope& scope, const RoadScene& ground, u32 count,
                                    GameRules rules = GameRules::MainMenu) {
    VehicleField field;
    field.tables = scope.New<test::ComponentTables>(scope, count);
    field.vehicles = scope.New<GameVehicleSystem>(scope, count, nullptr, nullptr, false);
    auto* group = scope.New<PhysXCollisionGroup>(*ground.scene, CollisionGroupType::OwnDynamicGroup);
    GameplayData& data = field.tables->data;
    // No player rows: the benchmark drives every vehicle itself.
    GameSceneConfig noPlayers;
    noPlayers.clients[0].numPlayers = 0;
    static GameClient* const noClient = nullptr;
    auto* players = scope.New<PlayerSystem>(scope, data, noPlayers, noClient, *field.vehicles);
    field.data = &data;
    data.m_vehicles = field.vehicles;
    data.m_raceRules.collision = false;
    data.m_raceRules.winCondition = rules;
    field.vehicles->m_minPosition = {-2000.0f, -100.0f, -2000.0f};
    field.vehicles->m_maxPosition = {2000.0f, 100.0f, 2000.0f};

    VehicleConfig config = DefaultVehicleConfig();
    config.collision.size = {config.bodySize.x, config.bodySize.y, config.bodySize.z};
    config.collision.offset = {0.0f, config.bodySize.y * 0.5f, 0.0f};
    for (u32 i = 0; i < count; ++i) {
        GameVehicle& v = *field.vehicles->Find(field.vehicles->CreateVehicle(scope));
        v.m_vehicleConfig = config;
        v.m_configLoaded = true;
    }
    const UpgradeTargetSystems targets{field.vehicles, &field.tables->energy, &field.tables->kers,
                                       &field.tables->booster};
    field.vehicles->InstantiateScene(scope, data, targets, *ground.scene, group, *ground.road, *players);
    return field;
}

}  // namespace tavik::bench
