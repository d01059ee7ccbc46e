/*
 * Builds, copies and releases the record of one frame. Construction ties the slots to their
 * threads, prepares the task section and derives the scene transition from the previous frame's
 * record. A copy shares the task sections and plain values of its source but takes none of its
 * locks or owned arrays. Destruction passes the gameplay slot to ReleaseFrameViews, which lets go
 * of exactly those.
 */
#include "scene/gameframedata.h"

#include "config/game_systems.h"
#include "scene/game_scene.h"
#include "scene/scene_transition.h"
#include "tavik/core/assert.h"

namespace tavik {

namespace {

// Values and non-owning views only: the locked views and the owning
// arrays of a copy start empty.
void CopyFrameVisualValues(GameVisual& to, const GameVisual& from) {
    // GameVisual cannot be copied as a whole, so each field is carried over by name, and one not
    // named here keeps its default in the copy. Views and pointers still refer to the source's
    // data, so that data must outlive both records.
    to.visualTime = from.visualTime;
    to.visualDt = from.visualDt;
    to.vrMenuHeight = from.vrMenuHeight;
    to.vehicleVisual = from.vehicleVisual;
    to.lessonVehicles = from.lessonVehicles;
    to.checkpoints = from.checkpoints;
    to.energies = from.energies;
    to.plasmas = from.plasmas;
    to.sectorUpgrades = from.sectorUpgrades;
    to.sectorData = from.sectorData;
    to.upgrades = from.upgrades;
    to.resets = from.resets;
    to.players = from.players;
    to.materialChanges = from.materialChanges;
    to.trackNodes = from.trackNodes;
    to.hold = from.hold;
    to.leaderboard = from.leaderboard;
    to.transitionPending = from.transitionPending;
    to.switchRequested = from.switchRequested;
    to.stepLength = from.stepLength;
    to.stepCount = from.stepCount;
    to.frustums = from.frustums;
    to.cameraData = from.cameraData;
    to.follows = from.follows;
    to.hmdRecenter = from.hmdRecenter;
    to.freeCamera = from.freeCamera;
    to.hudManager = from.hudManager;
    for (u32 i = 0; i < 4; ++i) to.m_trackSectorBillboardsVisual[i] = from.m_trackSectorBillboardsVisual[i];
    to.trackIconBillboards = from.trackIconBillboards;
    to.tutorialVisuals = from.tutorialVisuals;
    to.trackRecords = from.trackRecords;
    to.aofx = from.aofx;
    to.outroTime = from.outroTime;
    to.raceStarted = from.raceStarted;
    to.raceStartTime = from.raceStartTime;
    to.scheduledRaceFinishTime = from.scheduledRaceFinishTime;
    to.raceFinishingTime = from.raceFinishingTime;
    to.raceFinishTime = from.raceFinishTime;
    to.raceRules = from.raceRules;
    to.m_state = from.m_state;
    to.hudAbilities = from.hudAbilities;
    to.hudConfigs = from.hudConfigs;
    to.waiting = from.waiting;
}

}  // namespace

// Only asserts and changes nothing. With firstCamera at 2 it checks slots 2 to 125; slots 0 and 1
// were already consumed and may still hold their pointers.
void GameFrameData::Markup::Abort() const {
    for (u32 idxCamera = firstCamera; idxCamera < kNumCameras; ++idxCamera) {
        tqAssertMsg(!hudCommands[idxCamera].commands, "!hudCommands[idxCamera].commands");
    }
}

GameFrameData::GameFrameData() = default;

GameFrameData::GameFrameData(Scope& frameScope, GameSystems& systems, GameScene& scene_, const GameFrameData* prev)
    : quitRequest(systems.m_luaThread), physicsTask(systems.m_luaThread), markup(systems.m_guiThread) {
    // The section is reset and initialised before the rest of the record is filled in.
    internal::ResetTaskSection(everythingButRender);
    TaskSection::Init(everythingButRender);
    scene = &scene_;
    sceneTransition = nullptr;
    // The previous record is needed only during this call, for its transition; the first frame
    // passes null.
    sceneTransition = SceneTransition::PrepareFrame(scene_.m_transition.Get(), frameScope,
                                                    prev ? prev->sceneTransition.Get() : nullptr);
}

// Three slots are built on the source's task sections, so waiting on the copy means waiting on the
// same work. allowSceneSwitch differs: its task list starts out default and only the value is
// taken over.
GameFrameData::GameFrameData(const GameFrameData& o)
    : everythingButRender(o.everythingButRender),
      scene(o.scene),
      sceneTransition(o.sceneTransition),
      allowSceneSwitch(),
      quitRequest(o.quitRequest.task),
      physicsTask(o.physicsTask.task),
      markup(o.markup.task) {
    allowSceneSwitch.value = o.allowSceneSwitch.value;
    quitRequest.value = o.quitRequest.value;
    CopyFrameVisualValues(physicsTask.value, o.physicsTask.value);
    markup.value = o.markup.value;
}

// Also runs for copies, whose locked views and owning arrays start empty, so a lock is not
// released twice.
GameFrameData::~GameFrameData() { ReleaseFrameViews(physicsTask.value); }

void GameFrameData::ReleaseFrameViews(GameVisual& visual) {
    visual.teamColourNames = {};
    visual.sectorCellEnergies.Release();
    visual.areaOfEffect.Release();
    visual.tutorialModules.Release();
    visual.gui.Release();
    // Swapping with an empty temporary frees the storage as well, where clearing could keep the
    // capacity.
    rde::vector<NodeMovementRequest>().swap(visual.nodeMovements);
}

}  // namespace tavik

tqREGISTER_TYPE(tavik::GameFrameData);
