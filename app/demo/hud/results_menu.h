#pragma once
// One local player's race results menu: the model decides when the results
// show and what the player chose, the view fills one of three documents
// (race, capture, time trial) and places one hologram quad per line of it
// before the player's camera.
// Threads: the model runs in the scene's pre-update, RenderUi in the HUD
// markup pass, UpdateScene on the render side; they share the frame's
// record, the element rectangles (written by the markup pass before the
// render pass of the same frame reads them) and the published layouts.
#include "config/race_rules.h"
#include "hud/published_table.h"
#include "menu/rml_quad.h"
#include "records/results_menu_input.h"
#include "render/hologram_material.h"
#include "render/render_time.h"
#include "tavik/core/array.h"
#include "tavik/core/bind.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/owner.h"
#include "tavik/core/thread/task_section.h"
#include "tavik/core/types.h"
#include "ui/markup_cache.h"

namespace tavik {

class AssetScope;
class GameSystems;
class LuaState;
class MarkupDrawList;
namespace gx {
class GpuContext;
class GpuDevice;
class ModelAsset;
class ModelGroup;
class ModelList;
class StateGroupWriter;
struct CB_Object;
struct MdlNode;
struct MdlSubmesh;
struct StateGroup;
}  // namespace gx
class LuaTableReference;
class Scope;
struct CameraData;
struct CheckpointData;
struct FrameTime;
struct PlayerVisual;
struct SectorUpgradeData;
struct VehicleData;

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

// One line of a results layout: where its quad sits and when it shows.
struct ResultsLayoutEntry {
    TVec4<float> position;  // x, y on the quad plane; z, w carried
    float scaleX;
    float scaleY;
    bool awaitPrompt;  // shown while the confirmation is awaited
    bool prompt;       // a prompt, not a statistic

    friend bool operator==(const ResultsLayoutEntry& a, const ResultsLayoutEntry& b) {
        return a.position.x == b.position.x && a.position.y == b.position.y && a.position.z == b.position.z &&
               a.position.w == b.position.w && a.scaleX == b.scaleX && a.scaleY == b.scaleY &&
               a.awaitPrompt == b.awaitPrompt && a.prompt == b.prompt;
    }
};

// The three layouts every results view of the process draws with. The
// scripts write positions only; sizes and flags are fixed.
struct ResultsLayouts {
    enum Kind : u32 { kRace, kTimeTrial, kCapture };
    static constexpr u32 kRaceEntries = 20;
    static constexpr u32 kTimeTrialEntries = 24;
    static constexpr u32 kCaptureEntries = 26;
    ResultsLayoutEntry layout[kRaceEntries];
    ResultsLayoutEntry layoutTimeTrial[kTimeTrialEntries];
    ResultsLayoutEntry layoutCapture[kCaptureEntries];

    static Kind KindOf(s32 rules);
    ArrayView<const ResultsLayoutEntry> Entries(Kind kind) const;
    static const ResultsLayouts kDefaults;
    bool operator==(const ResultsLayouts&) const = default;
};
extern constinit PublishedTable<ResultsLayouts> g_resultsLayouts;

// The results view's developer window: its markup texture.
class ImGuiResultsMenuVWindow final : public ImGuiRMLQuadWindowBase {
public:
    explicit ImGuiResultsMenuVWindow(const OwnId<TextureId>* texture)
        : ImGuiRMLQuadWindowBase("ResultsMenuV", nullptr, "ResultsMenuV details", texture) {}
    ~ImGuiResultsMenuVWindow() override { Unregister(); }
    int GetWindowFlags() const override { return 64; }  // always auto-resize
};

// What the markup pass gives a results view in a frame; records indexed by
// vehicle index (vehicle id - 1).
struct ResultsMenuUiInput {
    Scope* frameScope = nullptr;
    MarkupDrawList* list = nullptr;
    gx::GpuDevice* device = nullptr;
    const ResultsMenuVisual* record = nullptr;  // null: nothing to show
    ArrayView<const VehicleData> vehicles;      // their teams
    ArrayView<const CheckpointData> checkpoints;
    ArrayView<const SectorUpgradeData> sectors;
    ArrayView<const char* const> teamNames;
    ArrayView<const TVec4<float>> teamColours;  // RGBA 0..1
    const PlayerVisual* players = nullptr;      // names by player and by vehicle row
};

class ResultsMenuV {
public:
    static constexpr u32 kNumQuads = ResultsLayouts::kCaptureEntries;  // the largest layout
    static constexpr u32 kTextureWidth = 1024;
    static constexpr u32 kTextureHeight = 2048;
    static constexpr u32 kTextureFlags = 0x3;  // render target, shader-readable, one level
    enum Document : u32 { kRaceDocument, kCaptureDocument, kTimeTrialDocument, kNumDocuments };
    static const char* const kDocuments[kNumDocuments];
    // Entry k of a layout shows the element with id k of its table.
    static const char* const s_elementIds[ResultsLayouts::kRaceEntries];
    static const char* const s_elementIdsTimeTrial[ResultsLayouts::kTimeTrialEntries];
    static const char* const s_elementIdsCapture[ResultsLayouts::kCaptureEntries];
    static constexpr u32 sector1ElementIdx = 13;

    struct RmlModel {
        s32 modelId = 0;
        s32 textNodeId = 0;  // 0 until the model is instantiated (or lacks the node)
        s32 graphicsNodeId = 0;
        s32 index = 0;
        ResultsMenuV* owner = nullptr;
    };

    ResultsMenuV();
    // Reads the layout of rules at once when the scripts are there; layouts
    // is the process's table unless a test brings its own.
    ResultsMenuV(LuaState* lua, const LuaTableReference* rulesTable, s32 rules,
                 PublishedTable<ResultsLayouts>* layouts = nullptr);
    ResultsMenuV(const ResultsMenuV&) = delete;
    ResultsMenuV& operator=(const ResultsMenuV&) = delete;

    // The layout of the current rules from "ResultsDataCapture",
    // "ResultsDataTimeTrial" or "ResultsData" of the rules table; the other
    // two keep theirs. A failed call leaves zero positions.
    void LoadLuaData(LuaState& lua, const LuaTableReference& rulesTable);
    const ResultsLayouts& Layouts() const { return m_layoutTable->Current(); }
    // Whether entry shows for the record's state.
    static bool EntryShown(const ResultsLayoutEntry& entry, const ResultsMenuVisual& record);
    static ArrayView<const char* const> ElementIds(ResultsLayouts::Kind kind);

    // "ResultsMenuRML", 1024 x 2048, with the three documents.
    void InitializeMarkup(Scope& scope);
    // The texture and 26 instances of the menu model in sceneModels.
    void InitializeGraphics(gx::GpuDevice& device, gx::ModelList& sceneModels);
    static u8 RMLNodeInitializer(Scope& scope, const gx::ModelAsset* asset, const gx::MdlNode* node,
                                 gx::StateGroupWriter* writer, gx::CB_Object* constants, void* userData, u32 nodeId);
    static const gx::StateGroup* RMLMeshInitializer(Scope& scope, gx::GpuDevice& device, const gx::ModelAsset* asset,
                                                    const gx::MdlNode* node, const gx::MdlSubmesh* submesh,
                                                    void* userData, u32 nodeId, bool rerun);

    // The markup pass: the layout's document filled through the cache, and
    // measured and drawn only when something in it changed.
    void RenderUi(const ResultsMenuUiInput& in);
    void UpdateElements(const ResultsMenuUiInput& in);
    void UpdateElementsTimeTrial(const ResultsMenuUiInput& in);
    void UpdateElementsCapture(const ResultsMenuUiInput& in);

    // The render pass of one viewport: the shown lines' quads before view.
    void UpdateScene(gx::GpuContext& context, const ResultsMenuVisual* record, const CameraData& view,
                     gx::ModelGroup* group);
    void HideAllNodes(gx::ModelGroup& group);
    // The distance before a camera at which the results region fills its view.
    static float MenuDepth(float aspect, float fovY);

    void DisposeMarkup();
    void DisposeGraphics(gx::GpuDevice& device);

    OwnId<TextureId> m_texture;
    const gx::ModelAsset* m_model = nullptr;  // the menu model; null until precached
    HologramMaterialCollection m_materials;  // key 2i: quad i's hologram, 2i + 1 its unlit material
    MarkupDeferredContext* m_context = nullptr;
    Owner<MarkupDocument> m_documents[kNumDocuments];
    MarkupCache m_cache;
    RmlModel m_rmlModel[kNumQuads];
    TVec4<float> m_elementRects[kNumQuads] = {};  // left, top, width, height in texture pixels
    s32 m_rules = 0;
    s32 m_shownDocument = -1;
    u32 m_markupPasses = 0;  // frames whose document changed: measured and drawn
    u32 m_quadsShown = 0;    // lines the last scene update placed before its view
    ImGuiResultsMenuVWindow m_window;
    PublishedTable<ResultsLayouts>* m_layoutTable;
    SceneUpdateRecord m_sceneUpdates;
};

class ResultsMenu {
public:
    // The model's state once the player has left the results.
    static constexpr s32 kDone = 5;
    // The other final choice: a vote to race again.
    static constexpr s32 kRestart = 6;

    // rules: the race's rules table, which the view reads its layout from
    // (null: the defaults); layouts as for the view.
    ResultsMenu(const TaskSection& windowThread, const TaskSection& luaThread, const TaskSection& guiThread,
                LuaState* lua, const LuaTableReference* uidata, const LuaTableReference* rules, GameRules gameType,
                PublishedTable<ResultsLayouts>* layouts = nullptr)
        : m_windowThread(windowThread), m_luaThread(luaThread), m_guiThread(guiThread), m_lua(lua), m_uidata(uidata),
          m_rules(rules), m_gameType(gameType), m_view(lua, rules, s32(gameType), layouts) {}
    // The view's layout, again.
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
    // The view's model: "inGameGeo" of "GetMenuConfig"; once
    // ("!dbg_precached").
    void Precache(GameSystems& systems, AssetScope& assets);
    void InitializeMarkup(Scope& scope) { m_view.InitializeMarkup(scope); }
    // After the precache ("dbg_precached").
    void InitializeGraphics(gx::GpuDevice& device, gx::ModelList& sceneModels);
    void DisposeMarkup() { m_view.DisposeMarkup(); }

    bool dbg_precached = false;
    bool m_graphicsInitialised = false;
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
