#pragma once
// The record one play frame hands from the scene's tasks (physics and
// gameplay, HUD markup, quit and scene-switch decisions) to rendering and to
// the next frame's preparation. It lives in the frame scope; every member
// that crosses tasks sits in a Shared slot, so a reader waits for its writer.
//
// Locks: the gameplay wraps data it locked into the GameVisual's locked views;
// they stay held until the record dies, so the next frame's gameplay cannot
// change what this frame's renderer still reads.
#include <cstddef>

#include "gameplay/frame_time_sample.h"
#include "gameplay/game_scene_state.h"
#include "tavik/core/array.h"
#include "tavik/core/asset_name.h"
#include "tavik/core/bind.h"
#include "tavik/core/math/mat4.h"
#include "tavik/core/ptr.h"
#include "tavik/core/thread/locked_view.h"
#include "tavik/core/thread/shared.h"
#include "tavik/gx/gpu_ids.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/vector.h"

namespace tavik {

class GameScene;
class GameSystems;
class GuiContext;
class LessonModuleHooks;
class MarkupDrawList;
class MaterialChangeList;
class Scope;
struct AofxParams;
struct AreaOfEffectVisual;
struct BillboardQuadsVisual;
struct CameraData;
struct CameraFollow;
struct CheckpointData;
struct EnergyData;
struct FrustumPlanes;
struct HubMenuVisual;
struct HudConfig;
struct HudManagerVisual;
struct PauseMenuVisual;
struct PlayerNameBillboardsVisual;
struct ResultsMenuVisual;
struct PlasmaData;
struct PlayerVisual;
struct RaceRules;
struct ResetData;
struct SceneTransitionData;
struct SectorData;
struct SectorUpgradeData;
struct TrackNodeRecord;
struct TrackRecord;
struct TrackSectorBillboardsVisual;
struct TutorialModuleVisual;
struct UpgradesVisual;
struct VehicleData;
struct VehicleVisuals;
namespace gx {
class ModelGroup;
struct ClearCommand;
struct RenderPassViewport;
}  // namespace gx

// A node of a model group gets a new local matrix in the render task.
struct NodeMovementRequest {
    gx::ModelGroup* group = nullptr;
    u32 node = 0;
    Mat4 local;
};

// A downloaded leaderboard row for the HUD.
struct LeaderboardScore {
    const char* name = "";
    float score = 0.0f;  // seconds
};

// A script-GUI context that drew this frame.
struct GuiScreenTarget {
    Ptr<GuiContext> context;
    s32 camera = -1;  // its viewport's camera; -1 full screen
    bool draw = true;
};

// A vehicle whose loadout changed this frame: what its controls HUD shows.
struct HudAbilities {
    static constexpr u32 kSlots = 5;
    u16 vehicle = 0;  // vehicle id
    const char* names[kSlots] = {};  // "" for a slot without an ability
    const char* icons[kSlots] = {};
    u32 iconTextures[kSlots] = {};  // 0 when the icon is not registered
    const char* infoRML = "";
    const char* slotsRML = "";
};

// A vehicle's HUD configuration for the render side; gameplay owns the
// record ("GetHudConfig", gameplay/vehicle_hud_data.h).
struct SetHudConfig {
    u16 vehicle = 0;  // vehicle id
    const HudConfig* config = nullptr;
};

// Who still has to confirm before the race can start.
struct WaitingDisplay {
    bool shown = false;  // outside lessons
    bool waiting[4] = {};  // per local player: neither ready nor in a lesson
    bool othersChoosing = false;  // other local players are still choosing
};

// A script-GUI context drawn into a texture of its own.
struct GuiTarget {
    Ptr<GuiContext> context;
    TextureId texture;
    const gx::RenderPassViewport* viewport = nullptr;  // none: the whole texture
    const gx::ClearCommand* clear = nullptr;
    bool antiAliasing = false;
};

struct GuiData {
    ArrayView<const GuiTarget> drawRecords;
    ArrayView<GuiScreenTarget> targets;
};

// What the presentation side sees of a frame. Written by the physics task
// only; the HUD, audio and render tasks read it once that task is done.
struct alignas(16) GameVisual {
    GameVisual() = default;
    GameVisual(const GameVisual&) = delete;
    GameVisual& operator=(const GameVisual&) = delete;

    FrameTimeSample visualTime;  // dt 0 while held
    rde::vector<NodeMovementRequest> nodeMovements;
    float visualDt = 0.0f;
    float vrMenuHeight = 0.0f;
    Ptr<VehicleVisuals> vehicleVisual;
    ArrayView<VehicleData> lessonVehicles;  // one per tutorial module slot
    ArrayView<CheckpointData> checkpoints;
    ArrayView<EnergyData> energies;
    ArrayView<PlasmaData> plasmas;
    ArrayView<SectorUpgradeData> sectorUpgrades;
    SectorData* sectorData = nullptr;
    UpgradesVisual* upgrades = nullptr;
    ArrayView<ResetData> resets;
    Ptr<PlayerVisual> players;
    MaterialChangeList* materialChanges = nullptr;  // the scene script's "PostUpdate"
    LockedView<ArrayView<float>> sectorCellEnergies;
    LockedView<AreaOfEffectVisual*> areaOfEffect;
    ArrayView<TrackNodeRecord> trackNodes;
    LockedView<ArrayView<Ptr<LessonModuleHooks>>> tutorialModules;
    bool hold = false;  // the simulation is paused
    bool tutorialRunning = true;  // no lesson, or its current activity runs
    ArrayView<LeaderboardScore> leaderboard;
    bool transitionPending = false;  // a scene is being entered
    bool switchRequested = false;    // a next scene is asked for
    float stepLength = 0.0f;
    u32 stepCount = 0;
    ArrayView<FrustumPlanes> frustums;
    ArrayView<CameraData> cameraData;
    ArrayView<CameraFollow> follows;
    bool hmdRecenter = false;  // the player asked to re-centre the headset
    bool freeCamera = false;   // the developer free camera is on
    bool mirrorsOff = false;
    bool tutorialDrawingOff = false;
    LockedView<GuiData> gui;
    HudManagerVisual* hudManager = nullptr;
    HubMenuVisual* hubMenu = nullptr;
    PauseMenuVisual* pauseMenu = nullptr;  // null while no pause menu is open
    ResultsMenuVisual* resultsMenu[4] = {};
    PlayerNameBillboardsVisual* playerNameBillboards = nullptr;
    TrackSectorBillboardsVisual* m_trackSectorBillboardsVisual[4] = {};
    BillboardQuadsVisual* trackIconBillboards = nullptr;
    ArrayView<TutorialModuleVisual*> tutorialVisuals;
    ArrayView<TrackRecord> trackRecords;
    AofxParams* aofx = nullptr;  // the scene script's "GetAofx"
    double outroTime = 0.0;
    bool raceStarted = false;
    double raceStartTime = 0.0;
    double scheduledRaceFinishTime = 0.0;
    double raceFinishingTime = 0.0;
    double raceFinishTime = 0.0;
    ArrayView<const char* const> teamColourNames;  // frame-scope copies
    const RaceRules* raceRules = nullptr;
    GameSceneState m_state = GameSceneState::Intro;
    // Written by the gameplay pre-update.
    ArrayView<HudAbilities> hudAbilities;
    ArrayView<SetHudConfig> hudConfigs;
    WaitingDisplay waiting;
};

class GameFrameData {
public:
    // The HUD's markup per camera, consumed by rendering.
    struct Markup {
        static constexpr u32 kNumCameras = 126;
        struct CommandList {
            const void* data;
            u32 count;
        };
        struct Slot {
            static constexpr u8 kValid = 1;  // in flags: a HUD quad is drawn this frame
            u8 flags;
            CommandList lists[4];
            u8 extra[4];
            MarkupDrawList* commands;  // the HUD texture's render, in the frame scope; null when none
            // The HUD shader's block, five groups of four: position and
            // distance, -x axis and half width, y axis and half height, z
            // axis and two cleared fields.
            float constants[20];
        };

        // For a frame whose markup is not drawn: no slot may have commands left.
        void Abort() const;

        u32 firstCamera;  // the first slot rendering has not consumed
        Slot hudCommands[kNumCameras];
        u64 words[2];
        u8 flag;
        // Written by the HUD task; both lists live in the frame scope.
        MarkupDrawList* offScreen;  // null while the scene draws no markup
        MarkupDrawList* onScreen;   // the tutorial's on-screen interface; null without
        bool tutorialUi;            // a tutorial activity drew on-screen interface
        bool overlayOnly;           // view 0 draws no 3D scene: cleared, then the post chain
        u32 hudCameraCount;         // one past the last camera whose slot got commands
    };

    // An empty record: sections untouched, no scene.
    GameFrameData();
    // prev: the previous frame's record, or null.
    GameFrameData(Scope& frameScope, GameSystems& systems, GameScene& scene, const GameFrameData* prev);
    // The same sections and plain values; the copy holds no lock and owns no
    // array, so neither record releases or frees what the other does.
    GameFrameData(const GameFrameData& o);
    GameFrameData& operator=(const GameFrameData&) = delete;
    ~GameFrameData();

    // Frees the team colour names and the node-movement storage and
    // releases every locked view that still holds its lock.
    static void ReleaseFrameViews(GameVisual& visual);

    TaskSection everythingButRender;
    Ptr<GameScene> scene;
    Ptr<const SceneTransitionData> sceneTransition;
    Shared<bool, TaskList> allowSceneSwitch;
    Shared<u32, TaskSection> quitRequest;
    Shared<GameVisual, TaskSection> physicsTask;
    Shared<Markup, TaskSection> markup;
};

// Rendering reads a slot by these places: the valid flag first, the
// pending render, then the "hud" shader's 80-byte block.
static_assert(offsetof(GameFrameData::Markup::Slot, flags) == 0);
static_assert(offsetof(GameFrameData::Markup::Slot, commands) == 80);
static_assert(offsetof(GameFrameData::Markup::Slot, constants) == 88);
static_assert(sizeof(GameFrameData::Markup::Slot::constants) == 80);
static_assert(sizeof(GameFrameData::Markup::Slot) == 168);

}  // namespace tavik

// Native readers only: reflection builds no frame record (the scene's
// constructors do), so both placements refuse.
tqREFLECT(tavik::GameFrameData, "class tavik::GameFrameData", tqFIELD(everythingButRender), tqFIELD(sceneTransition),
          tqFIELD(allowSceneSwitch), tqFIELD(quitRequest), tqFIELD(physicsTask), tqFIELD(markup),
          bind::NotConstructible());
