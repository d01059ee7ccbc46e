// The in-race upgrade buttons in a loadout-rules sector race on the sample
// track "ring", on the real game loop with a scripted pad: a vehicle
// upgrade bought with the start's energy, and a sector upgrade whose
// markers the track then shows.
#include <gtest/gtest.h>
#include <linux/input.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "app/loop/game_loop_rig.h"
#include "scene/gameframedata.h"
#include "gameplay/energy_system.h"
#include "gameplay/gameplay_data.h"
#include "gameplay/player_system.h"
#include "gameplay/sector_upgrade_system.h"
#include "gameplay/upgrades_system.h"
#include "hud/ability_upgrade_menu.h"
#include "hud/track_checkpoint_ui.h"
#include "loop/game_states.h"
#include "scene/game_scene.h"
#include "support/harness.h"
#include "tavik/gx/model_group.h"
#include "thread/support.h"
#include "vehicle/game_vehicle.h"

namespace tavik::test {
namespace {

// The loadout "expomultiplayer": the engine on "upgrade1", the energy gift
// (a sector upgrade of the first slot kind) on "upgrade3".
constexpr const char* kUpgradePadControls = R"({"version": 1, "configName": "Upgrade pad",
    "gamepad": {"Vehicle": [{"action": "upgrade1", "button": "X"}, {"action": "upgrade3", "button": "Y"}]}})";
constexpr u32 kEngineSlot = 0;
constexpr u32 kGiftSlot = 2;
constexpr u32 kUpgradedSector = 0;  // "upgrade1" while the sector choice is open
constexpr int kUpgradeRaceDeadline = 240;
constexpr u32 kUpgradeSettleFrames = 10;  // racing frames before the first press
constexpr u32 kUpgradeWaitFrames = 60;    // for each press to take effect
constexpr u32 kMarkerFrames = 5;          // renders after the upgrade

enum class UpgradeKind { Engine, Sector };

// Written on the Lua thread's worker unless marked, read after the run.
struct UpgradeRacePlan {
    UpgradeKind kind = UpgradeKind::Engine;
    FakeInputSource* source = nullptr;
    intptr_t pad = 0;
    std::chrono::steady_clock::time_point deadline;
    bool timedOut = false;
    bool quitRaised = false;

    u32 framesRacing = 0;
    u32 press = 0;         // presses sent
    u32 framesWaited = 0;  // since the last press
    bool choiceOpened = false;
    bool done = false;     // the effect seen, or given up

    float energyBefore = -1.0f, energyAfter = -1.0f;
    float spentBefore = -1.0f, spentAfter = -1.0f;
    u32 engineBefore = 99, engineAfter = 99;
    u32 stagesAfter[SectorUpgradeSystem::s_numSectors][SectorUpgradeSystem::kSlots] = {};

    // Lua thread to window thread, and back.
    std::atomic<bool> pressing{false};
    std::atomic<bool> upgraded{false};
    std::atomic<bool> markersSettled{false};
    // Window thread only.
    u32 shownBefore = 0, shownAfter = 0;  // bit i: marker i shown
    u32 rendersAfter = 0;
};
UpgradeRacePlan* s_upgradePlan = nullptr;

// The local driver's car and its rows.
struct UpgradeRaceCar {
    EnergyComponent* energy = nullptr;
    UpgradesComponent* upgrades = nullptr;
    SectorUpgradeComponentId sector;
    GameVehicleId vehicle;
};

bool FindUpgradeRaceCar(const GameplayData& game, UpgradeRaceCar& car) {
    const PlayerSystem* players = game.m_playerSystem;
    if (!players || !game.m_vehicles || !game.m_energySystem || !game.m_upgradesSystem) return false;
    for (u32 i = 0; i < players->NumPlayers(); ++i) {
        if (!players->IsLocalDriver(int(i))) continue;
        const GameVehicle* v = game.m_vehicles->Find(players->GetPlayer(int(i))->vehicle);
        if (!v) return false;
        car.vehicle = players->GetPlayer(int(i))->vehicle;
        car.energy = game.m_energySystem->Find(v->m_energy.Get());
        car.upgrades = game.m_upgradesSystem->Find(v->m_upgrades.Get());
        car.sector = v->m_sectorUpgrade.Get();
        return car.energy && car.upgrades && car.sector.IsValid();
    }
    return false;
}

// The sector becomes the driver's at stage 0, as if he had set its only
// time. Safe here: the sector records are read and written only by the
// scene's physics task, which runs on this same worker (the Lua thread),
// the previous frame's having ended and this frame's not begun; other
// threads see the sectors only through the frame's exported copy. No
// time beats a sector time of 0, so no other car takes it back.
void GiveSector(SectorUpgradeSystem& sectors, const UpgradeRaceCar& car, u32 sector) {
    BestSectorTime& b = sectors.m_bestSectorTimes[sector];
    b.ownerVehicle = b.fastestVehicle = car.vehicle;
    b.ownerSectorComponent = b.fastestSectorComponent = car.sector;
    const SectorUpgradeComponent* row = sectors.Find(car.sector);
    b.ownerTeam = row ? row->teamId : 0;
    b.ownerTeamCount = 1;
}

u32 ShownUpgradeMarkers(const TrackCheckpointUI& ui, const gx::ModelGroup& world) {
    u32 shown = 0;
    for (u32 i = 0; i < TrackCheckpointUI::kNodes; ++i) {
        const gx::NodeId node(ui.m_nodeIds[i]);
        if (ui.m_nodeIds[i] && world.m_nodeVisible[gx::ModelIndex(node)][gx::NodeIndex(node)] != 0) shown |= 1u << i;
    }
    return shown;
}

std::vector<std::string> UpgradeMarkerNames(u32 shown) {
    const TrackCheckpointUI ui;
    std::vector<std::string> names;
    for (u32 i = 0; i < TrackCheckpointUI::kNodes; ++i)
        if (shown & (1u << i)) names.push_back(ui.m_nodeNames[i]);
    return names;
}

struct UpgradeRaceSteer {
    static void Swapped() {}

    static void Frame(GameSystems& systems, internal::ThreadId&, const FrameTime&, GameFrameData& frame) {
        UpgradeRacePlan& plan = *s_upgradePlan;
        if (RunEnding(systems, plan.deadline, plan.timedOut, plan.quitRaised)) return;
        GameScene& scene = *frame.scene;
        GameplayData* game = scene.m_gameplay;
        UpgradeRaceCar car;
        if (!game || !game->m_sectorUpgradeSystem || !game->m_abilityUpgradeMenu || !FindUpgradeRaceCar(*game, car))
            return;
        if (!scene.IsRaceClockRunning() || ++plan.framesRacing < kUpgradeSettleFrames) return;
        SectorUpgradeSystem& sectors = *game->m_sectorUpgradeSystem;

        // The buttons in turn, each an edge: down on one frame, up on the next.
        const bool sector = plan.kind == UpgradeKind::Sector;
        const s32 buttons[2] = {sector ? BTN_Y : BTN_X, BTN_X};
        const u32 presses = sector ? 2 : 1;
        if (plan.press == 0) {
            if (sector) GiveSector(sectors, car, kUpgradedSector);
            plan.energyBefore = car.energy->energystore;
            plan.spentBefore = car.energy->spent;
            plan.engineBefore = car.upgrades->installedUpgrades[kEngineSlot].upgradeLevel;
            plan.pressing = true;
        }
        if (plan.press < presses && plan.framesWaited == 0) {
            Send(*plan.source, plan.pad, {{EV_KEY, buttons[plan.press], 1}});
            ++plan.press;
            ++plan.framesWaited;
            return;
        }
        if (plan.framesWaited == 1) Send(*plan.source, plan.pad, {{EV_KEY, buttons[plan.press - 1], 0}});
        ++plan.framesWaited;

        const AbilityUpgradeMenu::Entry& entry =
            static_cast<const AbilityUpgradeMenu&>(*game->m_abilityUpgradeMenu).m_entries[0];
        if (sector && plan.press == 1) {
            // The gift opens the choice of the driver's sectors.
            if (entry.state == s32(kGiftSlot)) {
                plan.choiceOpened = true;
                plan.framesWaited = 0;
            } else if (plan.framesWaited > kUpgradeWaitFrames) {
                plan.done = true;
            }
        } else if (!plan.done) {
            const bool effect = sector ? sectors.m_bestSectorTimes[kUpgradedSector].stage[0] != 0
                                       : car.upgrades->installedUpgrades[kEngineSlot].upgradeLevel != plan.engineBefore;
            if (effect || plan.framesWaited > kUpgradeWaitFrames) {
                plan.done = true;
                plan.energyAfter = car.energy->energystore;
                plan.spentAfter = car.energy->spent;
                plan.engineAfter = car.upgrades->installedUpgrades[kEngineSlot].upgradeLevel;
                for (u32 s = 0; s < SectorUpgradeSystem::s_numSectors; ++s)
                    for (u32 k = 0; k < SectorUpgradeSystem::kSlots; ++k)
                        plan.stagesAfter[s][k] = sectors.m_bestSectorTimes[s].stage[k];
                plan.upgraded = effect;
            }
        }
        if (!plan.done || (sector && plan.upgraded && !plan.markersSettled)) return;
        systems.m_quit = 1;
        plan.quitRaised = true;
    }

    // The track's markers as the frame's render left them.
    static void Rendered(GameSystems&, GameFrameData& frame) {
        UpgradeRacePlan& plan = *s_upgradePlan;
        const RenderData& render = frame.scene->m_renderData;
        if (!render.m_trackCheckpointUI || !render.m_worldGroup) return;
        const u32 shown = ShownUpgradeMarkers(*render.m_trackCheckpointUI, *render.m_worldGroup);
        if (!plan.pressing) {
            plan.shownBefore = shown;
        } else if (plan.upgraded) {
            plan.shownAfter = shown;
            if (++plan.rendersAfter >= kMarkerFrames) plan.markersSettled = true;
        }
    }
};

void RunUpgradeRace(UpgradeRacePlan& plan) {
    ScriptedPad pad(kUpgradePadControls);
    ASSERT_TRUE(pad.written);
    plan.source = &pad.source;
    plan.pad = pad.pad;
    plan.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kUpgradeRaceDeadline);
    s_upgradePlan = &plan;
    RunSteeredRaceOnRing<UpgradeRaceSteer>(
        [](RaceRules& rules) {
            rules.winCondition = GameRules::AllSectorsCaptured;
            rules.sectorCaptureAllowed = true;
            rules.sectorUpgradeType = SectorUpgradeType::Loadout;
            rules.vehicleUpgradesAllowed = true;
            rules.forcedLoadout = "expomultiplayer";
            rules.energyBonus.raceStart = 50;  // 0.5 energy on the grid
        },
        kUpgradeRaceDeadline + 120);
    s_upgradePlan = nullptr;
    EXPECT_FALSE(plan.timedOut);
    EXPECT_TRUE(plan.quitRaised) << "the race never started";
    EXPECT_FLOAT_EQ(plan.energyBefore, 0.5f) << "the start's energy";
}

TEST(UpgradeMenusRace, TheEngineButtonBuysOneLevelWithTheStartsEnergy) {
    UpgradeRacePlan plan;
    plan.kind = UpgradeKind::Engine;
    RunUpgradeRace(plan);
    EXPECT_EQ(plan.engineBefore, 0u);
    EXPECT_EQ(plan.engineAfter, 1u);
    // The first level's price of the sample scripts.
    EXPECT_FLOAT_EQ(plan.spentAfter - plan.spentBefore, 0.25f);
    EXPECT_NEAR(plan.energyBefore - plan.energyAfter, 0.25f, 0.01f);
    for (const auto& sector : plan.stagesAfter)
        for (u32 stage : sector) EXPECT_EQ(stage, 0u);
}

TEST(UpgradeMenusRace, TheTrackShowsTheMarkersOfASectorUpgradedFromTheChoice) {
    UpgradeRacePlan plan;
    plan.kind = UpgradeKind::Sector;
    RunUpgradeRace(plan);
    EXPECT_TRUE(plan.choiceOpened) << "the gift opens the sector choice";
    // The first slot kind of the first sector, stage 1, for the sample
    // scripts' first charge cost; the engine is left alone.
    EXPECT_EQ(plan.stagesAfter[kUpgradedSector][0], 1u);
    EXPECT_FLOAT_EQ(plan.spentAfter - plan.spentBefore, 0.1f);
    EXPECT_EQ(plan.engineAfter, 0u);
    EXPECT_EQ(UpgradeMarkerNames(plan.shownBefore), std::vector<std::string>{}) << "no sector upgraded yet";
    EXPECT_TRUE(plan.markersSettled);
    EXPECT_EQ(UpgradeMarkerNames(plan.shownAfter),
              (std::vector<std::string>{"TRACK_UPGRADE_UPGRADED_S1", "TRACK_UPGRADE_GIFT_S1", "TRACK_UPGRADE_STAGE1_S1"}));
}

}  // namespace
}  // namespace tavik::test
