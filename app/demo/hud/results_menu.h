#pragma once
// One local player's race results menu. Its model and markup come with the
// HUD's menus; the scene reads its state to end the results.
#include "config/race_rules.h"
#include "hud/markup_view.h"
#include "render/render_time.h"
#include "tavik/core/bind.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/thread/task_section.h"
#include "tavik/core/types.h"

namespace tavik {

class AssetScope;
class GameSystems;
class LuaState;
namespace gx {
class GpuContext;
class GpuDevice;
class ModelAsset;
class ModelGroup;
class ModelList;
}  // namespace gx
class LuaTableReference;
class Scope;
struct CameraData;
struct FrameTime;
struct ResultsMenuVisual;

// One local player's results for the frame, made by the model while the
// results show. The winner's name is copied: the record outlives the frame's
// player table reads and takes no heap.
struct ResultsMenuVisual {
    bool fullBrightness = false;
    s32 playerIndex = 0;
    u16 vehicleId = 0;
    bool awaitingConfirm = false;
    bool confirmed = false;
    bool isWinner = false;
    char winnerName[64] = {};
    s32 winningTeam = 0;
    s32 position = 0;
    bool splitScreen = false;
    s32 rules = 0;
};

// What one local player's results read in a frame.
struct ResultsMenuInput {
    Scope* frameScope = nullptr;
    LuaState* lua = nullptr;
    const void* menuInput = nullptr;     // the player's menu input block
    const void* vehicleInput = nullptr;  // and its vehicle input block
    const FrameTime* time = nullptr;
    const void* raceInfo = nullptr;  // the gameplay data
    bool vehicleFinished = false;
    bool raceFinished = false;
    bool captureMode = false;
    u32 playerIndex = 0;
    u16 vehicleId = 0;
    bool raceOver = false;
    bool cleared = false;
    bool winner = false;
    const char* winnerName = "";
    s32 counters[2] = {};  // handed through from the race state
    u32 racePosition = 0;
    bool splitScreen = false;
    // The race's rules class, whose "ResultsWaitTime" gives the seconds from
    // the race's end to the prompt; null: no wait.
    const LuaTableReference* rules = nullptr;
    bool skipResults = false;  // rules with no results screen
    s32 gameRules = 0;         // the GameRules value, copied into the record
};

// The results' state machine, one step a frame in the scene's pre-update:
// idle, finished, waiting, awaiting confirmation, confirmed (a 0.5 s lock),
// then the choice to continue or to race again, which it never leaves.
class ResultsMenuM {
public:
    enum State : s32 {
        kIdle = 0,
        kFinished = 1,
        kWaiting = 2,
        kAwaitingConfirm = 3,
        kConfirmed = 4,
        kContinue = 5,
        kRematch = 6,
    };
    static constexpr float kConfirmLockSeconds = 0.5f;

    // The frame's record in input.frameScope while the results show (states
    // 1 to 4, and the frame that chose); null otherwise.
    ResultsMenuVisual* Update(const ResultsMenuInput& input);

    s32 state = kIdle;
    float timer = 0.0f;
};

// Where the results lines sit on the quad plane, one per line of a layout:
// x across, y down; z and w are carried but not read.
struct ResultsData {
    TVec4<float> resultsWinner, resultsVehicleIdx, resultsRacePosition, resultsBestLap, resultsRaceTime,
        resultsTopSpeed, resultsAirTime, resultsTimeLead, resultsPress, resultsConfirmButton, resultsContinue,
        resultsRematchPress, resultsRematchButton, resultsRematch;
};
struct ResultsDataTimeTrial {
    TVec4<float> resultsWinner, resultsVehicleIdx, resultsPosition, resultsName, resultsTime, resultsTopSpeed,
        resultsAirTime, resultsPress, resultsConfirmButton, resultsContinue, resultsRematchPress, resultsRematchButton,
        resultsRematch;
};
struct ResultsDataCapture {
    TVec4<float> resultsWinner, resultsVehicleIdx, resultsTeamStats, resultsRacePosition, resultsRaceTime,
        resultsOwnershipTime, resultsBattledSector, resultsPlayerStats, resultsSector1, resultsSector2, resultsSector3,
        resultsSector4, resultsPress, resultsConfirmButton, resultsContinue, resultsRematchPress, resultsRematchButton,
        resultsRematch;
};

// The results menu's view: its three layouts, read from the race's rules
// table at construction, on every script reload and every frame.
class ResultsMenuV {
public:
    // "ResultsData", "ResultsDataTimeTrial" and "ResultsDataCapture" of the
    // rules table, each a bound record or a table of its member names; a
    // missing function or a script error gives a zero layout.
    void LoadLuaData(LuaState& lua, const LuaTableReference& rules);

    ResultsData m_race{};
    ResultsDataTimeTrial m_timeTrial{};
    ResultsDataCapture m_capture{};

    // The frame's scene step of the results page of one viewport; the page's
    // models come with its graphics, the dimming behind it with the frame.
    void UpdateScene(gx::GpuContext&, const ResultsMenuVisual*, const CameraData& view, gx::ModelGroup*);
    SceneUpdateRecord m_sceneUpdates;
};

class ResultsMenu {
public:
    // The model's state once the player has left the results.
    static constexpr s32 kDone = 5;
    // The other final choice: a vote to race again.
    static constexpr s32 kRestart = 6;

    // rules: the race's rules table, which the view reads its layouts from
    // (null: zero layouts).
    ResultsMenu(const TaskSection& windowThread, const TaskSection& luaThread, const TaskSection& guiThread,
                LuaState* lua, const LuaTableReference* uidata, const LuaTableReference* rules, GameRules gameType)
        : m_windowThread(windowThread), m_luaThread(luaThread), m_guiThread(guiThread), m_lua(lua), m_uidata(uidata),
          m_rules(rules), m_gameType(gameType) {
        LoadLuaData();
    }
    // The view's layouts, again.
    void LoadLuaData() {
        if (m_lua && m_rules) m_view.LoadLuaData(*m_lua, *m_rules);
    }

    bool IsDone() const { return m_state == kDone; }
    // The model's frame: the record to show, or null.
    ResultsMenuVisual* Update(const ResultsMenuInput& input) {
        m_lastInput = input;
        ++m_updates;
        ResultsMenuM model{m_state, m_timer};
        ResultsMenuVisual* visual = model.Update(input);
        m_state = model.state;
        m_timer = model.timer;
        return visual;
    }

    TaskSection m_windowThread;
    TaskSection m_luaThread;
    TaskSection m_guiThread;
    LuaState* m_lua;
    const LuaTableReference* m_uidata;
    const LuaTableReference* m_rules;
    GameRules m_gameType;
    ResultsMenuV m_view;
    s32 m_state = 0;  // the model's state, which the scene reads
    float m_timer = 0.0f;
    ResultsMenuInput m_lastInput;
    u32 m_updates = 0;

    // --- Precache, markup and graphics initialisation (menu_init.cpp) ---
    static constexpr u32 kMarkupWidth = 1024;
    static constexpr u32 kMarkupHeight = 2048;
    static constexpr u32 kNumDocuments = 3;
    static const char* const kDocuments[kNumDocuments];
    // The results view's model: "inGameGeo" of "GetMenuConfig"; once
    // ("!dbg_precached").
    void Precache(GameSystems& systems, AssetScope& assets);
    // The context "ResultsMenuRML" in scope and the three documents, in order.
    void InitializeMarkup(Scope& scope);
    // After the precache ("dbg_precached").
    void InitializeGraphics(gx::GpuDevice& device, gx::ModelList& sceneModels);
    void DisposeMarkup();

    bool dbg_precached = false;
    bool m_graphicsInitialised = false;
    const gx::ModelAsset* m_model = nullptr;  // the view's model; null until requested
    MarkupDeferredContext* m_context = nullptr;
    Owner<MarkupDocument> m_documents[kNumDocuments];
};

}  // namespace tavik

tqREFLECT(tavik::ResultsData, "struct tavik::ResultsData", tqFIELD(resultsWinner), tqFIELD(resultsVehicleIdx),
          tqFIELD(resultsRacePosition), tqFIELD(resultsBestLap), tqFIELD(resultsRaceTime), tqFIELD(resultsTopSpeed),
          tqFIELD(resultsAirTime), tqFIELD(resultsTimeLead), tqFIELD(resultsPress), tqFIELD(resultsConfirmButton),
          tqFIELD(resultsContinue), tqFIELD(resultsRematchPress), tqFIELD(resultsRematchButton),
          tqFIELD(resultsRematch), ::tavik::bind::LuaExposedWithTable());
tqREFLECT(tavik::ResultsDataTimeTrial, "struct tavik::ResultsDataTimeTrial", tqFIELD(resultsWinner),
          tqFIELD(resultsVehicleIdx), tqFIELD(resultsPosition), tqFIELD(resultsName), tqFIELD(resultsTime),
          tqFIELD(resultsTopSpeed), tqFIELD(resultsAirTime), tqFIELD(resultsPress), tqFIELD(resultsConfirmButton),
          tqFIELD(resultsContinue), tqFIELD(resultsRematchPress), tqFIELD(resultsRematchButton),
          tqFIELD(resultsRematch), ::tavik::bind::LuaExposedWithTable());
tqREFLECT(tavik::ResultsDataCapture, "struct tavik::ResultsDataCapture", tqFIELD(resultsWinner), tqFIELD(resultsVehicleIdx),
          tqFIELD(resultsTeamStats), tqFIELD(resultsRacePosition), tqFIELD(resultsRaceTime),
          tqFIELD(resultsOwnershipTime), tqFIELD(resultsBattledSector), tqFIELD(resultsPlayerStats),
          tqFIELD(resultsSector1), tqFIELD(resultsSector2), tqFIELD(resultsSector3), tqFIELD(resultsSector4),
          tqFIELD(resultsPress), tqFIELD(resultsConfirmButton), tqFIELD(resultsContinue), tqFIELD(resultsRematchPress),
          tqFIELD(resultsRematchButton), tqFIELD(resultsRematch), ::tavik::bind::LuaExposedWithTable());
