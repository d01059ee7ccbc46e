/*
 * Builds the simulated state of one race from a scene configuration and ties it to the scripts,
 * physics, audio, GUI and graphics device. The constructor makes the track and vehicle table
 * first, then the players, cameras, replay followers and rule-dependent systems, because later
 * steps take pointers to earlier ones. Physics, scene and graphics setup are separate calls that
 * skip work for services or systems that are null. The scope passed in holds nearly everything
 * created here, so the members are mostly plain pointers. DisposeScene gives back the script
 * references and the audio world, and DisposeGraphics the vehicles' device objects.
 */
#include "gameplay/gameplay_data.h"

#include <cmath>
#include <cstdio>

#include "ai/replay_groups.h"
#include "config/game_scene_config.h"
#include "gameplay/billboard_quads.h"
#include "gameplay/area_of_effect_system.h"
#include "gameplay/booster_system.h"
#include "gameplay/checkpoint_system.h"
#include "gameplay/checkpoint_zone_reflect.h"
#include "gameplay/deathzone_system.h"
#include "gameplay/energy_system.h"
#include "gameplay/fusion_system.h"
#include "gameplay/glider_system.h"
#include "gameplay/kers_system.h"
#include "gameplay/plasma_system.h"
#include "gameplay/player_system.h"
#include "gameplay/race_audio_hooks.h"
#include "gameplay/race_camera_hooks.h"
#include "gameplay/sector_cells_system.h"
#include "gameplay/sector_pad_system.h"
#include "gameplay/sector_upgrade_system.h"
#include "gameplay/track_ability_system.h"
#include "gameplay/track_effect_system.h"
#include "gameplay/upgrade_view_factory.h"
#include "gameplay/upgrades_system.h"
#include "gameplay/wind_system.h"
#include "gameplay/wrong_way_system.h"
#include "config/game_systems.h"
#include "gameplay/gameplay_hooks.h"
#include "tavik/core/log.h"
#include "tavik/core/profile.h"
#include "tavik/core/thread/index_batch.h"
#include "tavik/core/thread/job_pool.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/phys/physx_actor.h"
#include "tavik/ui/gui_context.h"
#include "tavik/ui/gui_device.h"
#include "gameplay/heldinair.h"
#include "gameplay/lesson_module_hooks.h"
#include "vehicle/game_vehicle.h"
#include "vehicle/lua_vehicle.h"
#include "vehicle/vehicle_material.h"

// The scripts' checkpoint list.
tqTYPE_NAME((tavik::ArrayData<tavik::CheckpointZone>), "struct tavik::ArrayData<struct tavik::CheckpointZone,0> ");

namespace tavik {

namespace {

constexpr const char* kGameplayChannel = "GameplayData";
// Ceiling of the vehicle table. The main menu asks for this many rows outright; a race asks for
// what it needs, up to this number.
constexpr u32 kGameplayMaxVehicles = 320;
constexpr u32 kGameplayCameraCount = 126;
constexpr u32 kGameplayShaderModel5 = 80;
// Row limit of the tables sized per vehicle. At 2048 rows a vehicle it takes hold from 32 vehicles
// on, since 32 x 2048 is 65536.
constexpr u32 kGameplayMaxRows = 65535;
constexpr const char* kTutorialLessonIcon = "hud_tutorial_lesson.png";
constexpr u32 kTutorialLessonIcons = 16;
constexpr u32 kGameplayTrackMask = 0xFFFFFFFCu;  // every group but the trigger and static bits

u32 GameplayRowsCapped(u32 capacity, u32 perVehicle) {
    // The product is taken in 64 bits so that a large capacity cannot wrap to a small count before
    // the cap is applied.
    const u64 rows = u64(capacity) * perVehicle;
    return rows < kGameplayMaxRows ? u32(rows) : kGameplayMaxRows;
}

// Lessons: the tutorial start marks its rules.
bool IsGameplayLesson(const RaceRules& rules) { return rules.isTutorial; }

// The vehicle capacity: every vehicle of the main menu, else the larger of
// the racers and the drivers, at least one.
u32 GameplayVehicleCapacity(const GameSceneConfig& config) {
    if (config.raceRules.winCondition == GameRules::MainMenu) return kGameplayMaxVehicles;
    // With 8 racers and 10 active players the capacity is 10; with neither it is 1, so the tables
    // never get zero rows; 500 racers are cut to 320.
    u32 n = config.raceRules.numRacers;
    const u32 active = config.CountActivePlayers();
    if (active > n) n = active;
    if (n < 1) n = 1;
    return n < kGameplayMaxVehicles ? n : kGameplayMaxVehicles;
}

// A start camera looking straight down has no up direction: refused.
bool MakeGameplayStartCamera(const RaceRules& rules, StartCamera& out) {
    out.from = {rules.fixedThirdPersonFrom.x, rules.fixedThirdPersonFrom.y, rules.fixedThirdPersonFrom.z};
    out.to = {rules.fixedThirdPersonTo.x, rules.fixedThirdPersonTo.y, rules.fixedThirdPersonTo.z};
    out.fov = rules.fixedThirdPersonFov;
    const TVec3<float> d{out.to.x - out.from.x, out.to.y - out.from.y, out.to.z - out.from.z};
    const float length = std::sqrt(Dot(d, d));
    // The dot product of the unit view direction with (0, -1, 0) comes down to this quotient. From
    // (0, 10, 0) to the origin d.y is -10 and the length 10, which gives exactly 1 and is refused.
    // out is filled in either case, so the caller must go by the answer.
    const float down = -d.y / length;
    return tqVerifyMsg(1.0f != down, "1.0f != Dot3D({ 0.0f, -1.0f, 0.0f }, Normalize3D(to - from))");
}

void ReleaseGameplayReference(LuaTableReference& reference, LuaState* lua) {
    // Releasing takes a live script state. Without one the reference is left as it is.
    if (!reference.Empty() && lua) reference.Release(lua->L);
}

}  // namespace

// Gathers the long-lived services into plain pointers, so the constructor and the setup calls can
// also run with a hand-made set in which some are null. The camera hooks, the upgrade views and
// the user folder are not filled here; a caller that wants them sets them on the result.
GameplayData::Services GameplayData::ServicesOf(GameSystems& systems) {
    Services s;
    s.systems = &systems;
    s.lua = systems.m_lua.Get();
    s.parts = systems.m_vehicleParts.Get();
    s.gpu = systems.m_gpuDevice.Get();
    // The address of the client pointer, not its value: the constructor dereferences it twice,
    // once for the players and once to decide about AI drivers.
    s.client = &systems.m_client;
    s.audio = systems.RaceAudio();
    s.background = &systems.m_backgroundJobs;
    s.gui = systems.m_gui.Get();
    s.physics = systems.m_physics.Get();
    s.vr = systems.m_vr.Get();
    s.competition = systems.m_expoCompetition.Get();
    s.motion = systems.m_motionOut.Get();
    return s;
}

// Any service may be null, and the step that needs it is then skipped. The scope has to outlive
// this object, because the members point into it. Steps run in dependency order: the players need
// the vehicle table, and cameras, recorders and systems need both.
GameplayData::GameplayData(Scope& scope, const Services& services, u64 reloadWord, const GameSceneConfig& config,
                           StreamingModelPool* modelPool)
    : m_luaTask(TaskSection::FromMask(services.systems ? services.systems->m_luaThread.WorkersUsed() : 0u)),
      m_modelPool(modelPool) {
    // Steps 1-3: the defaults the members carry; the AI road follower and the track.
    m_aiController = scope.New<AiController>(scope, TVec3<float>{-20900.0f, -4080.0f, -29320.0f},
                                             TVec3<float>{15040.0f, 14700.0f, 1840.0f});
    m_vehicleInputSettings = VehicleInputSettings{7.0f, 0.9f};
    m_track = scope.New<Track>(scope);
    // Only the seed comes from the thread's generator; SeedRandom can replace it later to make a
    // run repeatable.
    m_random.seed(GetThreadRandom()());

    // Step 4: the rules of the configuration.
    m_replayPrefix = config.scene;
    // A scene named "canyon" gives the prefix "canyon_", used both to name new recordings and to
    // list old ones. The underscore keeps the files of a scene "canyon2" out of that list.
    m_replayPrefix.append("_");
    m_raceRules = config.raceRules;
    // Zero laps in the configuration means no practical limit. The change is made here, before
    // BuildSystems hands the lap count to the checkpoint system.
    if (m_raceRules.numLaps == 0) m_raceRules.numLaps = 999;
    m_sceneName = config.scene;
    m_startActivity = config.startActivity;
    const GameRules winCondition = m_raceRules.winCondition;
    const bool mainMenu = winCondition == GameRules::MainMenu;
    if (winCondition == GameRules::AllSectorsCaptured || winCondition == GameRules::TeamSectorsCaptured)
        tqAssertMsg(m_raceRules.sectorCaptureAllowed, "m_raceRules.sectorCaptureAllowed");

    // Step 5: the vehicle table.
    m_vehicleCapacity = GameplayVehicleCapacity(config);
    const bool shaderModel5 = services.gpu && services.gpu->GetCapabilities().featureLevel >= kGameplayShaderModel5;
    // The row count is fixed here for the life of the object; recorders and AI followers are later
    // sized from it and indexed by the same slots.
    m_vehicles = scope.New<GameVehicleSystem>(scope, m_vehicleCapacity, modelPool, services.parts, shaderModel5);
    // A restored row's component handles are checked against these tables.
    m_vehicles->m_gameplay = this;

    // Step 6: the players.
    static GameClient* const s_noClient = nullptr;
    // Without a client service the players are given a static null pointer, so a reference taken
    // to it does not dangle once the constructor returns.
    m_playerSystem =
        scope.New<PlayerSystem>(scope, *this, config, services.client ? *services.client : s_noClient, *m_vehicles);
    // The loop starts at 1: a lesson keeps player 0 as configured and turns the others off, while
    // their slots stay in the table.
    if (IsGameplayLesson(m_raceRules))
        for (u32 i = 1; i < m_playerSystem->NumPlayers(); ++i)
            if (Player* p = m_playerSystem->GetPlayer(int(i))) p->active = false;

    // Step 7: the main menu shows every vehicle from the start.
    if (mainMenu)
        while (m_vehicles->Count() < m_vehicleCapacity)
            if (!m_vehicles->CreateVehicle(scope).IsValid()) break;

    // Step 8: the cameras.
    StartCamera startCamera;
    // startCamera is filled only when the rules ask for a fixed camera. A refused direction leaves
    // hasStartCamera false, and the cameras are then made without a start view.
    const bool hasStartCamera = m_raceRules.fixedThirdPersonCamera && MakeGameplayStartCamera(m_raceRules, startCamera);
    if (services.cameras) {
        GameSystems* systems = services.systems;
        RaceCameraSetup setup;
        setup.capacity = kGameplayCameraCount;
        setup.scripts = systems ? systems->m_luaPackage.Get() : nullptr;
        setup.vehicles = m_vehicles;
        setup.players = m_playerSystem;
        // Points to a local variable, good only until the constructor returns.
        setup.startCamera = hasStartCamera ? &startCamera : nullptr;
        setup.vr = services.vr;
        setup.headset = systems ? systems->m_hmd.Get() : nullptr;
        m_cameraSystem = services.cameras->MakeRaceCameras(scope, setup);
    }

    // Step 9: the replays of the local drivers and the AI drivers' followers.
    if (!mainMenu) {
        const u32 slots = m_vehicles->Capacity();
        // One entry per vehicle slot, not per player. Only slots driven by a local player get a
        // recorder, so readers must expect entries without one.
        m_replayRecorders = ArrayPtr<VehicleReplay*>(scope.New<VehicleReplay*[]>(slots), slots);
        for (u32 slot = 0; slot < slots; ++slot) {
            const GameVehicleId vehicle = m_vehicles->GetVehicleId(slot);
            int player = -1;
            // A slot counts only if it holds a valid vehicle that some player drives; the capacity
            // can be larger than the number of vehicles in use.
            if (!vehicle.IsValid() || !m_playerSystem->FindPlayerByVehicle(vehicle, player)) continue;
            if (!m_playerSystem->IsLocalDriver(player)) continue;
            bool err = false;
            m_replayRecorders[slot] = scope.New<VehicleReplay>(
                scope, m_replayPrefix.c_str(), ArrayView<const char* const>(), err, services.userFolder);
            tqAssertMsg(!err, "!err");
        }
        // A set client pointer marks this process as a network client, which builds no AI
        // followers of its own.
        const bool networkClient = services.client && *services.client;
        if (!networkClient) BuildAiDrivers(scope, services);
    }

    // Step 10: the script tables.
    if (services.lua) {
        lua_State* L = services.lua->L;
        // The references taken here are kept until DisposeScene releases them. InitializeScene
        // later needs the game rules table to create the rules object and the sector upgrade table
        // to load the upgrades.
        TryGetGlobal(m_luaVehicleUpgrades, L, LuaGlobalKey("vehicleupgrades"));
        TryGetGlobal(m_luaSectorUpgrades, L, LuaGlobalKey("sectorupgrades"));
        TryGetGlobal(m_luaUiData, L, LuaGlobalKey("uidata"));
        TryGetGlobal(m_luaGameRules, L, LuaGlobalKey(gameplay_hooks::kGameRules));
        TryGetGlobal(m_luaSceneClass, L, LuaGlobalKey(gameplay_hooks::kScene));
        TryGetGlobal(m_luaPhysics, L, LuaGlobalKey("physics"));
    }

    // Step 11: the systems the rules call for.
    if (!mainMenu) BuildSystems(scope, services);

    // Step 12.
    if (services.audio) services.audio->SetNumListeners(GetNumLocalViewports());

    // Step 13.
    m_state = GameSceneState::Intro;
    m_word0 = 0;
    // Comes last so that the reload finds every table and system in place. With hand-made services
    // and no systems object it is skipped.
    if (services.systems) ReloadLua(*services.systems, reloadWord);
}

// Works in two passes. The first draws a group of recording names for each AI vehicle and gathers
// the names for one shared pack; the second makes the followers. The pack has to be complete
// before the first follower, since each is constructed with a pointer to it.
void GameplayData::BuildAiDrivers(Scope& scope, const Services& services) {
    ReplayFileList files = ListReplayFiles(scope, m_replayPrefix.c_str(), services.userFolder);

    const u32 slots = m_vehicles->Capacity();
    // Indexed by vehicle slot like the recorders. A slot without a follower is normal, so every
    // reader checks for null, as SeedRandom does.
    m_ghostReplay = ArrayView<AiController2*>(scope.New<AiController2*[]>(slots), slots);

    // One group per AI vehicle, in slot order; the pack holds the first names drawn.
    rde::vector<rde::vector<const char*>> groups;
    // Runs parallel to groups: entry k of both belongs to the k-th AI vehicle in slot order.
    rde::vector<u32> aiSlots;
    rde::vector<const char*> packNames;
    for (u32 slot = 0; slot < slots; ++slot) {
        const GameVehicleId vehicle = m_vehicles->GetVehicleId(slot);
        int player = -1;
        if (!vehicle.IsValid() || !m_playerSystem->FindPlayerByVehicle(vehicle, player)) continue;
        if (!m_playerSystem->IsRemoteDriver(player)) continue;
        aiSlots.push_back(slot);
        groups.push_back(rde::vector<const char*>());
        DrawReplayGroup(files, groups.back(), packNames);
    }
    // Only the log message uses the folder. Missing recordings are no error, as the drivers can do
    // without them.
    if (!aiSlots.empty() && files.Size() == 0) {
        char folder[kUserFolderMax];
        if (services.userFolder)
            snprintf(folder, sizeof folder, "%s", services.userFolder);
        else
            GetUserFolder(folder);
        tqLogInfo("Gameplay", "no lap records for %s* in %sreplays/: the drivers follow the racing line",
                  m_replayPrefix.c_str(), folder);
    }
    // With no names drawn the pack is never made and m_replayPack keeps its initial value, which
    // InitializePhysics tests before preparing it.
    if (!packNames.empty())
        m_replayPack = scope.New<VehicleReplayPack>(
            scope, ArrayView<const char* const>(packNames.data(), u32(packNames.size())), services.userFolder);

    if (!aiSlots.empty()) m_ghostSearch = scope.New<IndexBatch>();

    SkillSplit skills(m_playerSystem->m_numAiPlayers);
    // Shared by all slots, so a group once tried is never tried again. With three vehicles and a
    // failing group 0, the first vehicle takes group 1, the second takes group 2 and the third
    // gets none. An empty group ends the search without being passed, so later slots get no
    // follower either.
    u32 nextGroup = 0;
    for (u32 slot : aiSlots) {
        // Drawn for every AI slot, even one that ends up without a follower, so the offset a
        // vehicle gets depends on its place in the order and not on which recordings loaded.
        const s32 offset = skills.NextOffset();
        // A group no replay of which can be followed gives way to the next.
        while (nextGroup < groups.size() && !groups[nextGroup].empty()) {
            // The reference stays good because groups no longer grows in this pass.
            const rde::vector<const char*>& group = groups[nextGroup++];
            bool err = false;
            // Made with plain new rather than in the scope, so that a follower whose recordings
            // fail can be deleted at once instead of staying in memory until the scope ends.
            auto* follower = new AiController2(
                m_replayPack, ArrayView<const char* const>(group.data(), u32(group.size())), offset, err, &m_random);
            if (err) {
                delete follower;
                continue;
            }
            // From here on the scope owns the follower and deletes it on unwinding. Registering it
            // before the error check would delete a failed one twice.
            scope.OnUnwind(follower, &DeleteAiController2, 0);
            m_ghostReplay[slot] = follower;
            break;
        }
    }
}

// The scope's unwind list takes a void pointer, so the type is restored here for the right
// destructor to run.
void GameplayData::DeleteAiController2(void* follower) { delete static_cast<AiController2*>(follower); }

void GameplayData::SeedRandom(u32 seed) {
    // Seeded before the followers restart: they were given a pointer to m_random, so whatever they
    // draw from then on comes from the new sequence.
    m_random.seed(seed);
    for (AiController2* follower : m_ghostReplay)
        if (follower) follower->Restart();
}

// Runs once from the constructor and not for the main menu, where these systems stay unset; that
// is why the setup calls test each one for null. Creation order matters: the checkpoint and energy
// systems come before the systems and menus that take pointers to them.
void GameplayData::BuildSystems(Scope& scope, const Services& services) {
    const u32 capacity = m_vehicleCapacity;
    const RaceRules& rules = m_raceRules;
    const u32 numLocal = GetNumLocalPlayers();

    // The lap count is handed over by value, so a later change to m_raceRules does not reach it.
    // InitializeCheckpoints therefore sets both.
    m_checkpointSystem =
        scope.New<CheckpointSystem>(scope, capacity, rules.winCondition, static_cast<s32>(rules.numLaps));
    m_energySystem = scope.New<EnergySystem>(scope, capacity);
    m_windSystem = scope.New<WindSystem>(scope, capacity, m_vehicles);
    m_wrongWaySystem = scope.New<WrongWaySystem>(scope, capacity);
    // It reads the cars' physics and skips the finished ones every frame.
    m_wrongWaySystem->m_vehicleSystem = m_vehicles;
    m_wrongWaySystem->m_checkpoints = m_checkpointSystem;
    m_boosterSystem = scope.New<BoosterSystem>(scope, capacity);
    // Null when there is no user interface to build, and then neither upgrade menu is made.
    UpgradeViewFactory* views = services.upgradeViews;
    m_upgradesSystem = scope.New<UpgradesSystem>(scope, capacity, views);
    m_kersSystem = scope.New<KersSystem>(scope, capacity);
    m_gliderSystem = scope.New<GliderSystem>(scope, capacity);
    m_sectorUpgradeSystem =
        scope.New<SectorUpgradeSystem>(scope, capacity, &m_raceRules, m_checkpointSystem, m_playerSystem);
    // Pads and their menu exist only when sectors can be captured and the upgrade type is Pads.
    // The Loadout type goes to the ability menu below instead, so the two never show sector
    // upgrades together.
    if (rules.sectorCaptureAllowed && rules.sectorUpgradeType == SectorUpgradeType::Pads) {
        m_sectorPadSystem = scope.New<SectorPadSystem>(scope, capacity, &m_raceRules, m_checkpointSystem);
        if (views)
            m_sectorUpgradeMenu = views->MakeSectorUpgradeMenu(scope, numLocal, m_energySystem, m_sectorUpgradeSystem,
                                                               m_playerSystem, rules.plasma);
    }
    if (views)
        m_abilityUpgradeMenu = views->MakeAbilityUpgradeMenu(
            scope, rules.plasma, rules.sectorCaptureAllowed && rules.sectorUpgradeType == SectorUpgradeType::Loadout,
            rules.vehicleUpgradesAllowed, numLocal);
    if (rules.plasma) {
        m_plasmaSystem = scope.New<PlasmaSystem>(scope, capacity);
        m_fusionSystem = scope.New<FusionSystem>(scope, capacity);
    }
    if (rules.cellEnergy) m_sectorCellsSystem = scope.New<SectorCellsSystem>(scope, capacity, &m_raceRules);
    // Tables are sized for the worst case per vehicle. With 16 vehicles the three calls give 64,
    // 2048 and 32768 rows; with 40 vehicles the last would need 81920 and is held at 65535.
    m_trackAbilitySystem = scope.New<TrackAbilitySystem>(scope, GameplayRowsCapped(capacity, 4));
    m_trackEffectSystem = scope.New<TrackEffectSystem>(scope, GameplayRowsCapped(capacity, 128),
                                                       rules.trackType == TrackType::Type::Tube);
    m_areaOfEffectSystem = scope.New<AreaOfEffectSystem>(scope, GameplayRowsCapped(capacity, 2048));
    m_trackIconBillboards = scope.New<BillboardQuads>(scope);
    m_resetSystem = scope.New<ResetSystem>(scope, m_vehicles->Capacity(), !rules.sectorCaptureAllowed, m_playerSystem);
    m_deathzoneSystem = scope.New<DeathzoneSystem>(scope, m_vehicles->Capacity(), m_track);

    // Has to follow the creation of m_trackIconBillboards, which it fills without a null check.
    RegisterAbilityIcons(services);

    // Last, because it takes pointers to the vehicles, checkpoints, sector upgrades and players,
    // all of which must exist by now.
    m_gameplay =
        scope.New<RaceState>(&m_raceRules, m_vehicles, m_checkpointSystem, m_sectorUpgradeSystem, m_playerSystem);
}

void GameplayData::RegisterAbilityIcons(const Services& services) {
    if (services.lua) {
        // The abilities are read here and dropped: the icon types copy what they keep.
        LocalScope<4096> temp("temp");
        const ArrayData<AbilityConfig> abilities = ScriptGetAllAbilities(*services.lua, temp);
        for (u32 i = 0; i < abilities.Length(); ++i) {
            const AbilityConfig& ability = abilities[i];
            // An ability the HUD cannot show is left out.
            if (!tqVerifyMsg(ability.hudIconTexture && *ability.hudIconTexture,
                             "abilities[i].hudIconTexture && *abilities[i].hudIconTexture"))
                continue;
            // The key is a copy of the name, as the script data goes away with temp. Abilities
            // that share a texture end up in one entry.
            m_abilityIcons[rde::string(ability.hudIconTexture)] = 0;
            // Every ability gets a HUD icon entry, but only track abilities also need quads in the
            // world.
            if (ability.abilityType != AbilityConfig::TrackAbility) continue;
            const TrackAbilityComponent* effect = ability.trackAbility;
            if (!tqVerifyMsg(effect && effect->desc.iconTexture.length(), "effect && effect->iconTexture.length()"))
                continue;
            // Room for every vehicle to have its full number of instances out at once: 8 vehicles
            // with 3 instances each reserve 24 quads.
            m_trackIconBillboards->RegisterIconType(effect->desc.iconTexture.c_str(),
                                                    m_vehicleCapacity * effect->desc.maxInstances);
        }
    }
    if (IsGameplayLesson(m_raceRules))
        m_trackIconBillboards->RegisterIconType(kTutorialLessonIcon, kTutorialLessonIcons);
}

// Finds the lowest collision bit no group uses, or -1 when none is left. Bits 0 to 2 are never
// offered, so 29 remain. With groups holding 0x8 and 0x10 the mask shrinks to 0xFFFFFFE0 and the
// answer is 5.
s32 GameplayData::FindFreeCollisionBit(const rde::vector<PhysXCollisionGroup*>& groups) {
    u32 free = 0xFFFFFFF8u;
    for (const PhysXCollisionGroup* g : groups)
        if (g) free &= ~g->Bits();
    // The zero case has to leave first, because __builtin_ctz is undefined for 0.
    if (!free) return -1;
    return __builtin_ctz(free);
}

u32 GameplayData::GuiContextCount(u32 localViewports) {
    // A split screen gets one context beyond its viewports: 0 gives 0, 1 gives 1, 2 gives 3 and 4
    // gives 5.
    return localViewports > 1 ? localViewports + 1 : localViewports;
}

void GameplayData::InitializePhysics(Scope& scope, GameSystems& systems, rde::vector<PhysXCollisionGroup*>& groups) {
    InitializePhysics(scope, ServicesOf(systems), groups);
}

// The caller sets m_physicsScene first; without it only the materials are made and the call
// returns. The order is fixed by use: materials and collision groups before the bodies built from
// them, and the track before its spatial data is handed to the AI.
void GameplayData::InitializePhysics(Scope& scope, const Services& services,
                                     rde::vector<PhysXCollisionGroup*>& groups) {
    tqLogInfo(kGameplayChannel, "initPhysics");
    tqPROFILE_ZONE("GameplayData");
    // The material descriptions; not a child of scope, which the materials use.
    LocalScope<4096> temp("temp");

    // Step 1: the materials.
    if (services.lua && services.physics) {
        const PhysicsMaterialList descriptions = ScriptGetPhysicsMaterials(*services.lua, temp);
        Track::CreatePhysicsMaterials(m_physicsMaterials, scope, *services.physics, descriptions);
        const PhysicsMaterialDesc body = ScriptGetVehicleBodyPhysicsMaterial(*services.lua, temp);
        // Made in scope, unlike its description, because the vehicle bodies keep using it after
        // temp is gone.
        m_vehicleBodyMaterial = scope.New<PhysicsMaterial>(*services.physics, body);
    }

    // Step 2: the track's and the vehicles' collision groups.
    if (!tqVerifyMsg(m_physicsScene, "m_physicsScene")) return;
    m_trackCollisionGroup = scope.New<PhysXCollisionGroup>(*m_physicsScene, CollisionGroupType::OwnGroup);
    m_trackCollisionGroup->SetCollidesWith(kGameplayTrackMask);
    // The answer is used only as a test; the group itself is created from the physics scene below.
    if (FindFreeCollisionBit(groups) < 0) {
        // Without a bit of their own the vehicles would collide as the track does.
        tqLOG("ERROR", "Assert", "You created thirty collision groups?");
        tqAssertMsg(false, "allBits");
        tqFatalError("You created thirty collision groups?");
    }
    m_vehicleCollisionGroup = scope.New<PhysXCollisionGroup>(*m_physicsScene, CollisionGroupType::OwnDynamicGroup);
    // The value 3 adds bits 0 and 1, the two that the track's mask leaves out. The vehicles' own
    // bit is not added here.
    m_vehicleCollisionGroup->SetCollidesWith(m_trackCollisionGroup->Bits() | 3u);

    // Steps 4-5: the vehicles in the scene and their upgrade levels.
    const UpgradeTargetSystems upgrades{m_vehicles, m_energySystem, m_kersSystem, m_boosterSystem};
    // The body material exists only when both scripts and physics were given. Without it the
    // vehicles stay out of the physics scene while the steps below still run.
    if (m_vehicleBodyMaterial)
        m_vehicles->InstantiateScene(scope, *this, upgrades, *m_physicsScene, m_vehicleCollisionGroup,
                                     *m_vehicleBodyMaterial, *m_playerSystem);
    // Follows the vehicles' instantiation. The tier is capped, so a tier of 5 sets level 3. In the
    // main menu neither system exists and the step is skipped.
    if (m_upgradesSystem && m_energySystem)
        m_upgradesSystem->SetAllUpgradeLevels(m_raceRules.vehicleTier < 3 ? m_raceRules.vehicleTier : 3u, upgrades);

    // Step 6: the track's static world, from the models the scene gave it.
    if (services.physics)
        m_track->InstantiateScene(scope, *services.physics, *m_physicsScene, m_physicsMaterials, m_trackCollisionGroup,
                                  m_raceRules.trackType);

    // Step 8: the AI drivers find their way over the track.
    if (const TrackSpatial* spatial = m_track->GetTrackSpatial()) {
        m_aiController->SetTrackSpatial(spatial);
        if (m_replayPack) {
            VehicleReplay* pack = m_replayPack->m_replay;
            // The fields are written before the job is pushed, because a worker may start on the
            // pack at once. ready drops to 0 first, and without background jobs the same function
            // runs here before the call returns.
            pack->ready = 0;
            pack->track = spatial;
            if (services.background)
                services.background->PushJob({&VehicleReplay::InitTrack, pack});
            else
                VehicleReplay::InitTrack(pack, nullptr);
        }
    }

    // Step 9: the lesson modules.
    if (services.lua && m_raceRules.winCondition != GameRules::MainMenu &&
        ScriptHasActivities(*services.lua, m_luaScene))
        InitializeModules(scope, services);
}

// Gives each player a scope, a script view of the vehicle and a lesson module, all three arrays
// indexed by player. Needs scripts and the scene object, which the caller has checked.
void GameplayData::InitializeModules(Scope& scope, const Services& services) {
    const u32 n = m_playerSystem ? m_playerSystem->NumPlayers() : 0;
    m_moduleScopes = ArrayView<LocalScope<1024>>(scope.New<LocalScope<1024>[]>(n), n);
    m_luaVehicles = ArrayView<Ptr<LuaVehicle>>(scope.New<Ptr<LuaVehicle>[]>(n), n);
    m_tutorialModules = ArrayView<Ptr<LessonModuleHooks>>(scope.New<Ptr<LessonModuleHooks>[]>(n), n);
    const bool shaderModel5 = services.gpu && services.gpu->GetCapabilities().featureLevel >= kGameplayShaderModel5;
    for (u32 i = 0; i < n; ++i) {
        const GameVehicleId vehicle = m_playerSystem->GetVehicle(int(i));
        // An id that is not in the vehicle table is replaced by an invalid one, so the script
        // object exists for every player but never names a stale row.
        m_luaVehicles[i] = scope.New<LuaVehicle>(*m_vehicles, m_vehicles->Find(vehicle) ? vehicle : GameVehicleId());
        ModuleSetup setup;
        // The module receives pointers into the arrays above, which therefore must keep their
        // place as long as the modules live.
        setup.lessonScope = &m_moduleScopes[i].Get();
        setup.vehicle = m_luaVehicles[i].Get();
        setup.vehicles = m_vehicles;
        setup.billboards = m_trackIconBillboards;
        setup.models = m_modelPool;
        setup.parts = services.parts;
        setup.vehicleSystemFlag = shaderModel5;
        m_tutorialModules[i] = ScriptInitModule(*services.lua, m_luaScene, setup);
    }
}

void GameplayData::InitializeScene(Scope& scope, GameSystems& systems, gx::ModelGroup* modelGroup,
                                   gx::ModelList* modelList) {
    InitializeScene(scope, ServicesOf(systems), modelGroup, modelList);
}

// Asks the scene's scripts for everything the systems could not know when they were built. Needs
// m_luaScene and, for the rules object, the class table fetched by the constructor.
void GameplayData::InitializeScene(Scope& scope, const Services& services, gx::ModelGroup* modelGroup, gx::ModelList*) {
    m_modelGroup = modelGroup;
    // Replicated vehicle positions are packed inside the track's volume.
    if (m_track && m_vehicles) {
        m_vehicles->m_minPosition = {m_track->m_boundsMin[0], m_track->m_boundsMin[1], m_track->m_boundsMin[2]};
        m_vehicles->m_maxPosition = {m_track->m_boundsMax[0], m_track->m_boundsMax[1], m_track->m_boundsMax[2]};
    }
    if (services.lua) {
        LuaState& lua = *services.lua;
        // Comes first because jump zones, checkpoints, height limits and sea level are all asked
        // of this object.
        ScriptNewGameRules(m_luaRules, lua, m_luaGameRules, m_luaScene, modelGroup);
        if (services.audio) {
            tqPROFILE_ZONE("AudioSystem_InitWorld");
            services.audio->InitWorld(m_luaRules);
            if (m_raceRules.winCondition == GameRules::MainMenu) services.audio->SetMusic("CalmReprise");
        }
        if (m_gliderSystem) {
            const ArrayData<TVec4<float>> zones = ScriptGetJumpZones(lua, m_luaRules);
            m_gliderSystem->SetJumpZones(zones.View());
        }
        if (m_checkpointSystem) InitializeCheckpoints(lua);
        // After InitializeCheckpoints, so the checkpoint system this one was built with already
        // has its zones.
        if (m_checkpointSystem && m_sectorUpgradeSystem) m_sectorUpgradeSystem->ReloadLua(lua, m_luaSectorUpgrades);
        if (m_sectorCellsSystem) m_sectorCellsSystem->InitializeScene(*m_track);
        if (m_areaOfEffectSystem) m_areaOfEffectSystem->InitializeScene(scope, *m_track);
        if (m_sectorPadSystem) m_sectorPadSystem->InitializeScene(m_track, lua, m_luaSectorUpgrades);
        if (m_deathzoneSystem) {
            m_deathzoneSystem->m_tooHigh = ScriptGetRulesNumber(lua, m_luaRules, gameplay_hooks::kGetDeathTooHigh);
            m_deathzoneSystem->m_tooLow = ScriptGetRulesNumber(lua, m_luaRules, gameplay_hooks::kGetDeathTooLow);
        }
        if (m_cameraSystem)
            m_cameraSystem->SetSeaLevel(ScriptGetRulesNumber(lua, m_luaRules, gameplay_hooks::kGetSeaLevel));
    }

    const u32 viewports = GetNumLocalViewports();
    if (services.gui && viewports > 0) {
        // Two viewports give three contexts. With no GUI service or no local viewport the array is
        // not made at all.
        const u32 n = GuiContextCount(viewports);
        m_guiContexts = ArrayView<Ptr<GuiContext>>(scope.New<Ptr<GuiContext>[]>(n), n);
        // Kit contexts need the device's global font, which exists once its
        // assets are in; before that the contexts draw nothing.
        const bool fonts = services.gui->m_fonts.DefaultFont() != nullptr;
        for (u32 i = 0; i < n; ++i)
            m_guiContexts[i] = fonts ? scope.New<GuiContext>(scope, *services.gui) : scope.New<GuiContext>(services.gui);
    }
}

// Reads the course from the rules object, so m_luaRules, m_checkpointSystem and m_track must all
// be set.
void GameplayData::InitializeCheckpoints(LuaState& lua) {
    CheckpointSystem& checkpoints = *m_checkpointSystem;
    checkpoints.m_pointToPoint = ScriptIsPointToPoint(lua, m_luaRules);
    if (checkpoints.m_pointToPoint) {
        // A point-to-point race ends at its finish: one lap.
        m_raceRules.numLaps = 1;
        // The checkpoint system has its own lap count from construction, so changing the rules
        // alone would leave it at the old number.
        checkpoints.m_numLaps = 1;
        const Mat4 finish = ScriptGetFinishPoint(lua, m_luaRules);
        checkpoints.m_finishZone = CheckpointZone::Create("finish_point", finish, finish, -1, -1);
    }
    checkpoints.m_spawnPoints = ScriptGetSpawnPoints(lua, m_luaRules);
    const ArrayData<CheckpointZone> zones = ScriptGetCheckpoints<CheckpointZone>(lua, m_luaRules);
    // Set last, once the race type, finish and spawn points are known.
    checkpoints.SetCheckpointZones(zones.View(), m_track->GetTrackSpatial());
}

// Each part is optional and skipped when its argument is null. upgradeGraphics comes in untyped
// but must point to a gx::ModelList, as it is cast back to one below.
void GameplayData::InitializeGraphics(Scope& scope, GameSystems& systems, MenuRenderer* iconRenderer,
                                      const CB_ClippingPlanes* clipping, void* upgradeGraphics) {
    if (m_trackIconBillboards && iconRenderer && systems.m_gpuDevice)
        m_trackIconBillboards->InitializeGraphics(scope, *systems.m_gpuDevice, *iconRenderer);
    if (!m_vehicles) return;
    // The table keeps a copy of the planes as well, whether or not any present vehicle can
    // disintegrate.
    if (clipping) m_vehicles->m_disintegrate = *clipping;
    gx::GpuDevice* device = systems.m_gpuDevice.Get();
    for (GameVehicle& vehicle : *m_vehicles) {
        if (!vehicle.m_disintegration || !device || !clipping) continue;
        vehicle.m_model.m_clippingPlanes = *clipping;
        // A buffer for each vehicle, writable by the CPU, so one car's planes can change without
        // touching another's. DisposeGraphics releases it.
        vehicle.m_model.m_clippingBuffer =
            device->CreateConstantBuffer({"ClippingPlanes"}, clipping, sizeof(CB_ClippingPlanes),
                                         gx::UsageFlags::GpuRead | gx::UsageFlags::CpuWriteFrequently);
    }
    if (m_upgradesSystem && upgradeGraphics)
        m_upgradesSystem->InitializeGraphics(*static_cast<gx::ModelList*>(upgradeGraphics));
}

void GameplayData::DisposeScene(GameSystems& systems) { DisposeScene(systems.m_lua.Get(), systems.RaceAudio()); }

// Either argument may be null, and its part is then skipped. Running it again does no harm, since
// released references are empty and are passed over.
void GameplayData::DisposeScene(LuaState* lua, RaceAudioHooks* audio) {
    // The vehicles' rows and script objects first: they belong to the world
    // the scene object is about to dispose of. A second run finds nothing.
    if (lua && m_vehicles)
        for (GameVehicle& vehicle : *m_vehicles) vehicle.ReleaseComponents(*this, *lua);
    if (lua && !m_luaScene.Empty()) {
        // The script's dispose hook runs while the reference still holds the object; only then is
        // it released.
        ScriptDispose(*lua, m_luaScene, nullptr);
        m_luaScene.Release(lua->L);
    }
    m_sceneHasGetAofx = m_sceneHasDeveloperDraw = false;
    if (audio) {
        tqPROFILE_ZONE("AudioSystem_DisposeWorld");
        audio->DisposeWorld();
    }
    // The rules object and the tables go after the scene's own dispose hook, which may still use
    // them.
    for (LuaTableReference* r : {&m_luaFurther, &m_luaGameRules, &m_luaRules, &m_luaSceneClass, &m_luaPhysics,
                                 &m_luaUiData, &m_luaVehicleUpgrades, &m_luaSectorUpgrades})
        ReleaseGameplayReference(*r, lua);
}

namespace {
// A car model's own device objects: its materials and its lighting list.
void DisposeVehicleModelGraphics(GameVehicleModel& model, gx::GpuDevice& device) {
    if (model.m_materials) model.m_materials->DisposeGraphics(device);
    // Released only when valid and then reset, so a second pass does not release the same list
    // twice.
    if (model.m_lightingList.Get().IsValid()) device.ReleaseResourceList(model.m_lightingList.Get());
    model.m_lightingList = ResourceListId();
}
}  // namespace

void GameplayData::DisposeGraphics(gx::GpuDevice& device) {
    // The lessons' ghost cars are not in the vehicle table and need a pass of their own, made
    // before the early return for a missing table.
    for (const Ptr<LessonModuleHooks>& module : m_tutorialModules)
        if (HeldInAir* held = module ? module->GetHeldInAir() : nullptr; held && held->m_ghostModel)
            DisposeVehicleModelGraphics(*held->m_ghostModel, device);
    if (!m_vehicles) return;
    for (GameVehicle& vehicle : *m_vehicles) {
        DisposeVehicleModelGraphics(vehicle.m_model, device);
        // A reference, so that the reset below clears the id in the model itself and not in a
        // copy.
        ConstantBufferId& buffer = vehicle.m_model.m_clippingBuffer;
        if (!buffer.IsValid()) continue;
        device.ReleaseConstantBuffer(buffer);
        buffer = ConstantBufferId();
    }
}

// Without a player system these counts fall back to 1, one player with one viewport.
// InitializeModules uses 0 in that case, since it would have no player to ask for a vehicle.
u32 GameplayData::GetNumPlayers() const { return m_playerSystem ? m_playerSystem->NumPlayers() : 1; }
u32 GameplayData::GetNumLocalPlayers() const { return m_playerSystem ? m_playerSystem->m_numLocalPlayers : 1; }
u32 GameplayData::GetNumHumanPlayers() const { return m_playerSystem ? m_playerSystem->m_numHumanPlayers : 1; }
// Every local player, spectators too, has a viewport.
u32 GameplayData::GetNumLocalViewports() const { return m_playerSystem ? m_playerSystem->m_numLocalPlayers : 1; }

}  // namespace tavik
