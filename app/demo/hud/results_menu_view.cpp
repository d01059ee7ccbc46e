// The results view: its layouts from the race's rules table, the model
// instances and the render-side placement of the shown lines.
#include <algorithm>
#include <cmath>

#include "hud/markup_view.h"
#include "hud/menu_model_quads.h"
#include "hud/results_menu.h"
#include "records/camera_data.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/math/mat4.h"
#include "tavik/core/memory_tags.h"
#include "tavik/core/profile.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/gx/gpu_format.h"
#include "tavik/gx/model_group.h"
#include "tavik/gx/model_list.h"
#include "tavik/lua/lua_call.h"
#include "tavik/lua/lua_glue.h"

namespace tavik {

namespace {

// Half the width and height, in menu units, of the region that MenuDepth keeps inside the picture.
constexpr float kResultsRegionHalfWidth = 9.957544f;
constexpr float kResultsRegionHalfHeight = 5.557016f;

struct ResultsDefault {
    // The one member without a default, so a table line such as {0.5f} sets the height and takes
    // the standard scales and no prompt flags.
    float y;
    float scaleX = 1.0f;
    float scaleY = 0.12f;
    // Lets a prompt line show already while the results wait for confirmation; see EntryShown.
    bool awaitPrompt = false;
    // Marks a line that shows once the player has confirmed; the statistics leave it false and
    // disappear then.
    bool prompt = false;
};

// UpdateScene reads only x and y of the position and takes the depth from the camera, so the 8 and
// the 0 do not move a line.
constexpr ResultsLayoutEntry ResultsEntry(const ResultsDefault& d) {
    return {{0.0f, d.y, 8.0f, 0.0f}, d.scaleX, d.scaleY, d.awaitPrompt, d.prompt};
}

// The six prompt lines every layout ends with.
constexpr ResultsDefault kPromptTail[6] = {
    {-1.0f, 1.0f, 0.12f, true, true}, {-1.0f, 1.0f, 0.1f, true, true}, {-1.0f, 1.0f, 0.12f, true, true},
    {-1.0f, 1.0f, 0.12f, false, true}, {-1.0f, 1.0f, 0.1f, false, true}, {-1.0f, 1.0f, 0.12f, false, true}};

template <u32 N, u32 M>
constexpr void FillResultsDefaults(ResultsLayoutEntry (&out)[N], const ResultsDefault (&lines)[M]) {
    // Both array sizes come from the arguments, so a line too many or too few stops the build
    // instead of leaving an entry unset.
    static_assert(M + 6 == N, "the lines and the prompts fill the layout");
    for (u32 i = 0; i < M; ++i) out[i] = ResultsEntry(lines[i]);
    // The prompts always take the last six entries, which is where LoadLuaData expects them for
    // PlacePrompts.
    for (u32 i = 0; i < 6; ++i) out[M + i] = ResultsEntry(kPromptTail[i]);
}

// Gives usable places before any script has run. The lines follow the order of the id tables, and
// LoadLuaData later replaces the positions but keeps the scales and flags.
constexpr ResultsLayouts BuildResultsDefaults() {
    ResultsLayouts out{};
    constexpr ResultsDefault kWinner{2.0f, 2.0f, 0.24f};
    FillResultsDefaults(out.layout, {kWinner, {1.0f}, {0.5f}, {0.5f}, {0.5f}, {0.5f}, {0.5f}, {0.5f}, {-0.5f},
                                     {-0.5f}, {-1.0f}, {-1.0f}, {-1.0f}, {-1.0f}});
    FillResultsDefaults(out.layoutTimeTrial, {kWinner, {1.0f}, {1.0f}, {1.0f}, {1.0f}, {1.0f}, {1.0f}, {1.0f},
                                              {1.0f}, {1.0f}, {1.0f}, {1.0f}, {1.0f}, {1.0f}, {-0.5f}, {-0.5f},
                                              {-1.0f}, {-1.0f}});
    FillResultsDefaults(out.layoutCapture, {kWinner, {1.0f}, {1.0f}, {0.5f}, {0.5f}, {0.5f}, {0.5f}, {0.5f}, {0.5f},
                                            {0.5f}, {0.5f}, {1.0f}, {1.0f}, {1.0f}, {1.0f}, {1.0f}, {1.0f}, {1.0f},
                                            {1.0f}, {1.0f}});
    return out;
}

// Statistics stand in a label column and a stat column mirrored about the
// centre line.
TVec4<float> Mirror(const TVec4<float>& v) { return {-v.x, v.y, v.z, v.w}; }
// Changes the position only, so the scales and prompt flags of the entry survive a script's
// values.
void Place(ResultsLayoutEntry& entry, const TVec4<float>& v) { entry.position = v; }
// The label takes v and the stat right after it takes the mirrored x: v.x = -3 puts them at -3 and
// 3 on the same height. The two must be neighbours in the id table.
void PlacePair(ResultsLayoutEntry* entries, const TVec4<float>& v) {
    entries[0].position = v;
    entries[1].position = Mirror(v);
}
void ShiftY(ResultsLayoutEntry& entry, float dy) { entry.position.y += dy; }

template <class Record>
Record ReadResultsRecord(LuaState& lua, const LuaTableReference& rules, const char* function) {
    return LuaCallTableForRecord(lua, rules, function, Record{});
}

// Takes the six places in the order of kPromptTail: first the three lines that also show while
// waiting for confirmation, then the three that show only after it.
void PlacePrompts(ResultsLayoutEntry* tail, const TVec4<float>& press, const TVec4<float>& confirm,
                  const TVec4<float>& cont, const TVec4<float>& rematchPress, const TVec4<float>& rematchButton,
                  const TVec4<float>& rematch) {
    Place(tail[0], press);
    Place(tail[1], confirm);
    Place(tail[2], cont);
    Place(tail[3], rematchPress);
    Place(tail[4], rematchButton);
    Place(tail[5], rematch);
}

}  // namespace

// ---- Layouts -------------------------------------------------------------------

const ResultsLayouts ResultsLayouts::kDefaults = BuildResultsDefaults();
// Views made without a table of their own share this one, so a script load by one of them changes
// the places for all. With constinit, the build fails if the table would need code at start-up.
constinit PublishedTable<ResultsLayouts> g_resultsLayouts(ResultsLayouts::kDefaults);

// Whatever is not named here is a race, TeamRace included.
ResultsLayouts::Kind ResultsLayouts::KindOf(s32 rules) {
    if (rules == s32(GameRules::TimeTrial)) return kTimeTrial;
    if (rules == s32(GameRules::AllSectorsCaptured) || rules == s32(GameRules::TeamSectorsCaptured)) return kCapture;
    return kRace;
}

// Entry k belongs to element k of ElementIds for the same kind, so both must change together.
ArrayView<const ResultsLayoutEntry> ResultsLayouts::Entries(Kind kind) const {
    switch (kind) {
    case kTimeTrial:
        return ArrayView<const ResultsLayoutEntry>(layoutTimeTrial, kTimeTrialEntries);
    case kCapture:
        return ArrayView<const ResultsLayoutEntry>(layoutCapture, kCaptureEntries);
    default:
        return ArrayView<const ResultsLayoutEntry>(layout, kRaceEntries);
    }
}

// InitializeMarkup loads name i into m_documents[i], which RenderUi indexes by Document. The order
// must follow that enumeration, in which capture comes before time trial.
const char* const ResultsMenuV::kDocuments[kNumDocuments] = {"resultsmenu.rml", "resultsmenucapture.rml",
                                                             "resultsmenutimetrial.rml"};
// "press_text" appears twice because two prompts use the same text at different places; both
// entries sample the same part of the texture.
const char* const ResultsMenuV::s_elementIds[ResultsLayouts::kRaceEntries] = {
    "winner",          "vehicle_idx",    "position_label", "position_stat",  "best_lap_label",
    "best_lap_stat",   "race_time_label", "race_time_stat", "top_speed_label", "top_speed_stat",
    "air_time_label",  "air_time_stat",  "time_lead_label", "time_lead_stat", "press_text",
    "confirm_button",  "continue_text",  "press_text",     "rematch_button", "rematch_text"};
const char* const ResultsMenuV::s_elementIdsTimeTrial[ResultsLayouts::kTimeTrialEntries] = {
    "winner",     "vehicle_idx", "position_1",      "name_1",         "time_1",         "position_2",
    "name_2",     "time_2",      "position_3",      "name_3",         "time_3",         "position_4",
    "name_4",     "time_4",      "top_speed_label", "top_speed_stat", "air_time_label", "air_time_stat",
    "press_text", "confirm_button", "continue_text", "press_text",    "rematch_button", "rematch_text"};
// UpdateElementsCapture computes the sector entries as 10 + 2k and 11 + 2k, and LoadLuaData uses
// fixed offsets, so a new line must be added in all three.
const char* const ResultsMenuV::s_elementIdsCapture[ResultsLayouts::kCaptureEntries] = {
    "winner",          "vehicle_idx",          "team_stats",          "position_label",
    "position_stat",   "race_time_label",      "race_time_stat",      "ownership_time_label",
    "ownership_time_stat", "battled_sector_label", "battled_sector_stat", "player_stats",
    "sector1_label",   "sector1_stat",         "sector2_label",       "sector2_stat",
    "sector3_label",   "sector3_stat",         "sector4_label",       "sector4_stat",
    "press_text",      "confirm_button",       "continue_text",       "press_text",
    "rematch_button",  "rematch_text"};

ArrayView<const char* const> ResultsMenuV::ElementIds(ResultsLayouts::Kind kind) {
    switch (kind) {
    case ResultsLayouts::kTimeTrial:
        return ArrayView<const char* const>(s_elementIdsTimeTrial, ResultsLayouts::kTimeTrialEntries);
    case ResultsLayouts::kCapture:
        return ArrayView<const char* const>(s_elementIdsCapture, ResultsLayouts::kCaptureEntries);
    default:
        return ArrayView<const char* const>(s_elementIds, ResultsLayouts::kRaceEntries);
    }
}

bool ResultsMenuV::EntryShown(const ResultsLayoutEntry& entry, const ResultsMenuVisual& record) {
    // Tested first, so a confirmed record shows the six prompts and no statistics. While awaiting
    // confirmation, the statistics and the first three prompts show; before that, the statistics
    // alone.
    if (record.confirmed) return entry.prompt;
    if (record.awaitingConfirm) return !entry.prompt || entry.awaitPrompt;
    return !entry.prompt && !entry.awaitPrompt;
}

// ---- The view ------------------------------------------------------------------

ResultsMenuV::ResultsMenuV() : ResultsMenuV(nullptr, nullptr, 0) {}

ResultsMenuV::ResultsMenuV(LuaState* lua, const LuaTableReference* rulesTable, s32 rules,
                           PublishedTable<ResultsLayouts>* layouts)
    : m_rules(rules), m_window(&m_texture), m_layoutTable(layouts ? layouts : &g_resultsLayouts) {
    // The members used by the load, m_rules and m_layoutTable, are set in the initialiser list and
    // so are ready here. Without a script the view keeps the table's current places.
    if (lua && rulesTable) LoadLuaData(*lua, *rulesTable);
}

void ResultsMenuV::LoadLuaData(LuaState& lua, const LuaTableReference& rulesTable) {
    tqPROFILE_ZONE("ResultsMenuV_LoadLuaData");
    if (!lua.L || rulesTable.Empty()) return;
    // Works on a copy of the whole table, because Publish replaces all kinds at once. The two
    // kinds that are not loaded here keep their current places.
    ResultsLayouts table = m_layoutTable->Current();
    switch (ResultsLayouts::KindOf(m_rules)) {
    case ResultsLayouts::kCapture: {
        const auto d = ReadResultsRecord<ResultsDataCapture>(lua, rulesTable, "ResultsDataCapture");
        ResultsLayoutEntry* e = table.layoutCapture;
        Place(e[0], d.resultsWinner);
        Place(e[1], d.resultsVehicleIdx);
        Place(e[2], d.resultsTeamStats);
        // A pair fills two entries, so this one covers 3 and 4 and the next starts at 5. The
        // single lines at 2 and 11 are headings without a stat.
        PlacePair(e + 3, d.resultsRacePosition);
        PlacePair(e + 5, d.resultsRaceTime);
        PlacePair(e + 7, d.resultsOwnershipTime);
        PlacePair(e + 9, d.resultsBattledSector);
        Place(e[11], d.resultsPlayerStats);
        PlacePair(e + 12, d.resultsSector1);
        PlacePair(e + 14, d.resultsSector2);
        PlacePair(e + 16, d.resultsSector3);
        PlacePair(e + 18, d.resultsSector4);
        PlacePrompts(e + 20, d.resultsPress, d.resultsConfirmButton, d.resultsContinue, d.resultsRematchPress,
                     d.resultsRematchButton, d.resultsRematch);
        // Without teams the battled sector moves down and the sectors up.
        if (m_rules == s32(GameRules::AllSectorsCaptured)) {
            // The shifts apply to positions just placed from the script, so loading again does not
            // add them up. Entries 9 and 10 are the battled sector's label and stat.
            ShiftY(e[9], -0.5f);
            ShiftY(e[10], -0.5f);
            // Entries 12 to 19 are the four sector pairs: a script height of 1.0 becomes 1.5. The
            // prompts from 20 on stay where they are.
            for (u32 k = 12; k < 20; ++k) ShiftY(e[k], 0.5f);
        }
        break;
    }
    case ResultsLayouts::kTimeTrial: {
        const auto d = ReadResultsRecord<ResultsDataTimeTrial>(lua, rulesTable, "ResultsDataTimeTrial");
        ResultsLayoutEntry* e = table.layoutTimeTrial;
        Place(e[0], d.resultsWinner);
        Place(e[1], d.resultsVehicleIdx);
        // The script gives the places of the first row only, and each further row sits 0.5 lower.
        // Row 2 fills entries 8, 9 and 10 and moves them by -1.0.
        for (u32 row = 0; row < 4; ++row) {
            const float dy = -0.5f * float(row);
            Place(e[2 + 3 * row], d.resultsPosition);
            Place(e[3 + 3 * row], d.resultsName);
            Place(e[4 + 3 * row], d.resultsTime);
            for (u32 c = 0; c < 3; ++c) ShiftY(e[2 + 3 * row + c], dy);
        }
        PlacePair(e + 14, d.resultsTopSpeed);
        PlacePair(e + 16, d.resultsAirTime);
        PlacePrompts(e + 18, d.resultsPress, d.resultsConfirmButton, d.resultsContinue, d.resultsRematchPress,
                     d.resultsRematchButton, d.resultsRematch);
        break;
    }
    default: {
        const auto d = ReadResultsRecord<ResultsData>(lua, rulesTable, "ResultsData");
        ResultsLayoutEntry* e = table.layout;
        Place(e[0], d.resultsWinner);
        Place(e[1], d.resultsVehicleIdx);
        PlacePair(e + 2, d.resultsRacePosition);
        PlacePair(e + 4, d.resultsBestLap);
        PlacePair(e + 6, d.resultsRaceTime);
        PlacePair(e + 8, d.resultsTopSpeed);
        PlacePair(e + 10, d.resultsAirTime);
        PlacePair(e + 12, d.resultsTimeLead);
        PlacePrompts(e + 14, d.resultsPress, d.resultsConfirmButton, d.resultsContinue, d.resultsRematchPress,
                     d.resultsRematchButton, d.resultsRematch);
        break;
    }
    }
    // Published after all edits, so that readers of the table do not meet a half-placed layout.
    m_layoutTable->Publish(table);
}

// ---- Markup and graphics set-up ------------------------------------------------

void ResultsMenuV::InitializeMarkup(Scope& scope) {
    // A second call changes nothing, so the documents are loaded once per context.
    if (m_context) return;
    m_context = MarkupDeferredContext::New(scope, kTextureWidth, kTextureHeight, "ResultsMenuRML");
    for (u32 i = 0; i < kNumDocuments; ++i) MarkupView::LoadInto(m_context, m_documents[i], kDocuments[i]);
}

void ResultsMenuV::InitializeGraphics(gx::GpuDevice& device, gx::ModelList& sceneModels) {
    // An existing texture is kept, so the quads can be set up again without losing the picture.
    if (!m_texture.Get().IsValid())
        m_texture = device.CreateTexture(nullptr, {"ResultsMenuRML", memory_tags::gpu::kMarkup}, kTextureFlags,
                                         kTextureWidth, kTextureHeight, 1, 1, gx::TextureFormat::RGBA8);
    // Scripts that name no in-game model leave the results without quads.
    for (u32 i = 0; m_model && i < kNumQuads; ++i) {
        RmlModel& quad = m_rmlModel[i];
        // The index selects the quad's materials, and 0 for a node id means that it is not known
        // yet, which UpdateScene tests. The model list receives pointers to these quads and they
        // point back to the view, so the view must not move while they are in use.
        quad = RmlModel{0, 0, 0, s32(i), this};
        const gx::MeshInitializer mesh{&RMLMeshInitializer, &quad, 0};
        quad.modelId = s32(sceneModels.Add(m_model, gx::NodeInitializer{&RMLNodeInitializer, &quad},
                                           ArrayView<const gx::MeshInitializer>(&mesh, 1)));
    }
}

u8 ResultsMenuV::RMLNodeInitializer(Scope&, const gx::ModelAsset*, const gx::MdlNode* node, gx::StateGroupWriter*,
                                    gx::CB_Object*, void* userData, u32 nodeId) {
    auto* quad = static_cast<RmlModel*>(userData);
    if (!quad) return 0;
    return menu_quads::InitializeNode(node, nodeId, quad->modelId, quad->textNodeId, quad->graphicsNodeId);
}

const gx::StateGroup* ResultsMenuV::RMLMeshInitializer(Scope& scope, gx::GpuDevice& device,
                                                       const gx::ModelAsset* asset, const gx::MdlNode*,
                                                       const gx::MdlSubmesh* submesh, void* userData, u32 nodeId,
                                                       bool) {
    auto* quad = static_cast<RmlModel*>(userData);
    // The owner supplies the materials and the texture. All quads share that one texture and
    // differ by their index, through which UpdateScene gives each its own part.
    if (!quad || !quad->owner) return nullptr;
    return menu_quads::InitializeMesh(scope, device, asset, submesh, nodeId, quad->modelId, quad->textNodeId,
                                      quad->graphicsNodeId, quad->index, quad->owner->m_materials,
                                      quad->owner->m_texture.Get());
}

// ---- The render pass -----------------------------------------------------------

float ResultsMenuV::MenuDepth(float aspect, float fovY) {
    // fovY is in radians. At depth d the camera sees d * t up from the centre and d * t * aspect
    // sideways.
    const float t = tanf(fovY * 0.5f);
    // The larger depth is the one at which both extents fit. With a 90 degree fovY t is 1, and at
    // 16:9 the width asks for about 5.60 and the height for about 5.56, so the width decides.
    return std::max(kResultsRegionHalfWidth / (aspect * t), kResultsRegionHalfHeight / t);
}

void ResultsMenuV::HideAllNodes(gx::ModelGroup& group) {
    menu_quads::HideNodes(group, m_rmlModel);
}

void ResultsMenuV::UpdateScene(gx::GpuContext& context, const ResultsMenuVisual* record, const CameraData& view,
                               gx::ModelGroup* group) {
    tqPROFILE_ZONE("ResultsMenuV_UpdateScene");
    m_sceneUpdates.Note(RenderTime{}, view.viewMask);
    m_quadsShown = 0;
    // All nodes are hidden first and the lines in use are shown again below, so lines of an
    // earlier state or layout vanish. A null record therefore leaves the menu hidden.
    if (group) HideAllNodes(*group);
    if (!record) return;
    m_rules = record->rules;
    const ArrayView<const ResultsLayoutEntry> entries = Layouts().Entries(ResultsLayouts::KindOf(m_rules));
    const float depth = MenuDepth(view.aspect, view.fovY);
    // Paired with EndEdit after the loop; the loop leaves an entry with continue and must not
    // return in between.
    m_materials.BeginEdit(context);
    for (u32 k = 0; k < entries.Size() && k < kNumQuads; ++k) {
        const ResultsLayoutEntry& entry = entries[k];
        const RmlModel& quad = m_rmlModel[k];
        if (!EntryShown(entry, *record)) continue;
        // Measured in RenderUi's last full pass, under the same index k.
        const TVec4<float>& rect = m_elementRects[k];
        // The line shows on the text node's strip quad (the hologram key,
        // 2k), sized by that node's own transform; the graphics node's quad
        // is the picture quad (2k + 1), which a line never takes.
        m_materials.SetUvOffsetScale(2 * k, {rect.x / float(kTextureWidth), rect.y / float(kTextureHeight), 1.0f,
                                             rect.w / float(kTextureHeight)});
        // The texture window is set before this test, so it is current even without a group or
        // before the nodes are known. Node id 0 means not known.
        if (!group || quad.graphicsNodeId == 0 || quad.textNodeId == 0) continue;
        const Mat4 local =
            MulMat4(Mat4Translation(TVec3<float>{entry.position.x, entry.position.y, depth}),
                    Mat4Scale(TVec3<float>{entry.scaleX, entry.scaleY, entry.scaleX}));
        // The text node follows the graphics node by its own local transform.
        group->SetNodeWorld(gx::NodeId(u32(quad.graphicsNodeId)), menu_quads::BeforeCamera(view.world, local), true);
        group->SetVisible(gx::NodeId(u32(quad.textNodeId)), view.viewMask);
        // Counts lines whose nodes were really shown, so entries skipped above do not add to it.
        ++m_quadsShown;
    }
    m_materials.EndEdit(context);
}

// ---- Release -------------------------------------------------------------------

void ResultsMenuV::DisposeMarkup() {
    if (!m_context) return;
    tqPROFILE_ZONE("ResultsMenuV_DisposeMarkup");
    bool any = false;
    for (Owner<MarkupDocument>& document : m_documents) {
        // Asked before Unload, since the owner may be empty afterwards.
        any = any || document;
        MarkupView::Unload(m_context, document);
    }
    // Drops the cache's pointer to a document that has just been unloaded.
    m_cache.Bind(nullptr);
    if (any) m_context->Update();
}

void ResultsMenuV::DisposeGraphics(gx::GpuDevice& device) {
    m_materials.DisposeGraphics(device);
    // The id is copied and the member cleared before the release, so nothing reading m_texture
    // finds a texture already given back. A second call sees an invalid id and releases nothing.
    const TextureId texture = m_texture.Get();
    m_texture = TextureId();
    if (texture.IsValid()) device.ReleaseTexture(texture);
}

}  // namespace tavik
