/*
 * Runs the info panel from script numbers to scene nodes. Each Update advances the two panels'
 * swings, which write angle, visibility and alpha into their node rows, then blends in the menu's
 * opening or closing and copies the rows into the frame's visual. UpdateScene works from that copy
 * and from the node ids that NodeInitializer stored, skipping rows without an id. RenderMarkup
 * fills the panels' texts separately and redraws a panel only when it was reloaded or its cache is
 * dirty.
 */
#include "menu/vehicle_select_info.h"

#include <cstring>

#include "menu/hub_script_calls.h"
#include "gameplay/frame_time_sample.h"
#include "menu/hub_model_nodes.h"
#include "render/menu_renderer.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/log.h"
#include "tavik/core/math/mat4.h"
#include "tavik/core/profile.h"
#include "tavik/gx/model_asset.h"
#include "tavik/gx/model_group.h"

namespace tavik {

namespace {

constexpr double kInfoPi = 3.141592653589793;
constexpr float kTwoPi = 6.2831855f;
constexpr float kScreenTurn = 0.1f;  // radians per second
// Row numbers are positions in kNodeNames, so reordering that table means changing these constants
// and the kDetailsRow ones with it.
constexpr u32 kFirstScreenRow = 1, kLastScreenRow = 2;
constexpr u32 kFirstPlainGraphicsRow = 13, kLastPlainGraphicsRow = 16;  // "pos1_graphics_1" .. 4

// Computed in double and rounded once at the end; 90 degrees gives about 1.5708.
float Radians(float degrees) { return float(double(degrees) * kInfoPi / 180.0); }

}  // namespace

float ListNumber(const ArrayData<float>& list, u32 i) {
    return tqVerifyMsg(i < list.Length(), "i<length") ? list[i] : 0.0f;
}

VehicleSelectDetailsData ReadVehicleSelectDetails(LuaState* lua, ArrayData<float>& list) {
    VehicleSelectDetailsData d;
    // Without a Lua state every number is 0. The three angles then coincide, and the panels stay
    // hidden because their angle equals the waiting angle.
    if (!lua || !lua->L) return d;
    LuaCallArrayInto<float, 0>(*lua, LuaGlobalKey("GetVehicleSelectDetails"), list);
    d.waitAngle = Radians(ListNumber(list, 0));
    d.shownAngle = Radians(ListNumber(list, 1));
    d.exitAngle = Radians(ListNumber(list, 2));
    d.swingRate = ListNumber(list, 3);
    d.inDelay = ListNumber(list, 4);
    d.outDelay = ListNumber(list, 5);
    return d;
}

// ---- Panel swing -------------------------------------------------------------

void VehicleSelectDetails::AddDetails(LuaState* lua, s32 row) {
    const VehicleSelectDetailsData data = ReadVehicleSelectDetails(lua, m_numbers);
    if (m_details.capacity() < 16) m_details.reserve(16);
    Details d;
    d.nodeIndex = row;
    // Start, target and current angle are all the waiting angle and the progress is complete, so a
    // new panel rests hidden until a vehicle change moves it.
    d.startAngle = d.targetAngle = d.angle = data.waitAngle;
    d.progress = 1.0f;
    d.delay = 0.0f;
    m_details.push_back(d);
}

void VehicleSelectDetails::SetDetails(u32 i, float start, float target, float delay) {
    if (!tqVerifyMsg(i < m_details.size(), "i < size()")) return;
    Details& d = m_details[i];
    d.startAngle = start;
    d.targetAngle = target;
    d.delay = delay;
    // The current angle is not set here; the loop in Update derives it from the progress in the
    // same frame.
    d.progress = 0.0f;
}

void VehicleSelectDetails::Update(const FrameTimeSample& time, LuaState* lua, s32 activeVehicle,
                                  ArrayView<VehicleSelectNodeData> nodes) {
    Update(time, ReadVehicleSelectDetails(lua, m_numbers), activeVehicle, nodes);
}

void VehicleSelectDetails::Update(const FrameTimeSample& time, const VehicleSelectDetailsData& data,
                                  s32 activeVehicle, ArrayView<VehicleSelectNodeData> nodes) {
    const float a0 = data.waitAngle, a1 = data.shownAngle, a2 = data.exitAngle;
    // Until both panels exist the change is not recorded either, so it is still picked up once
    // they do.
    if (activeVehicle != m_activeVehicle && m_details.size() >= 2) {
        if (m_verbose)
            tqLogInfo("VehicleSelectDetails", "Active vehicle changed from %d to %d", m_activeVehicle, activeVehicle);
        if (m_activeVehicle == -1) {
            SetDetails(1, a0, a1, 0.0f);
        } else {
            // Panel 1 carries on from where the incoming panel is.
            const float h = m_details[0].angle, l = m_details[0].progress;
            Details& out = m_details[1];
            out.progress = 1.0f - l;
            out.targetAngle = a2;
            // Solves the blend used below for the start that gives angle h at progress 1 - l. With
            // h = 10, a2 = 40 and l = 0.5 the start is -20, and 0.5 * -20 + 0.5 * 40 is 10 again.
            // At l = 0 the division is avoided: panel 0 had not moved yet, so panel 1 goes
            // straight to its hidden end.
            out.startAngle = l != 0.0f ? (h - a2) / l + a2 : a2;
            // Only a panel that had come to rest waits before leaving; one caught in mid-swing
            // goes on at once.
            out.delay = l != 1.0f ? 0.0f : data.outDelay;
        }
        m_activeVehicle = activeVehicle;
        SetDetails(0, a0, a1, data.inDelay);
    }
    for (Details& d : m_details) {
        float p;
        if (d.delay > 0.0f) {
            // The frame that uses up the delay still leaves the progress alone, and any time left
            // over is not carried into the swing.
            d.delay -= time.dt;
            p = d.progress;
        } else {
            // A rate of 2 completes the swing in half a second. The clamp keeps the blend between
            // its two ends.
            const float next = d.progress + data.swingRate * time.dt;
            d.progress = next < 0.0f ? 0.0f : next > 1.0f ? 1.0f : next;
            p = d.progress;
        }
        d.angle = (1.0f - p) * d.startAngle + p * d.targetAngle;
        // v is the raw fade: 1 at rest on the shown angle, otherwise rising with the progress when
        // the target is at or above a1 and falling with it when the target is below.
        const float v = (a1 == d.angle && a1 == d.targetAngle) ? 1.0f : d.targetAngle >= a1 ? p : 1.0f - p;
        if (d.nodeIndex < 0) continue;
        if (!tqVerifyMsg(u32(d.nodeIndex) < nodes.Size(), "i < size()")) continue;
        VehicleSelectNodeData& node = nodes[u32(d.nodeIndex)];
        node.angle = d.angle;
        // Exact comparison works because a progress of 0 or 1 makes the blend return its start or
        // target unchanged.
        node.visible = d.angle != a0 && d.angle != a2;
        // Smoothstep, easing the fade at both ends: 0.25 gives about 0.156, 0.5 gives 0.5 and 1
        // gives 1.
        node.alpha = (3.0f - 2.0f * v) * v * v;
    }
}

// ---- Info panel ----------------------------------------------------------------

const char* const VehicleSelectInfo::kNodeNames[kNodes] = {
    "menu_vehicle_select", "screen_bkg_01",    "screen_bkg_02",    "pos1_text_1",     "pos1_text_2",
    "pos1_text_3",         "pos1_text_4",      "pos1_text_5",      "pos1_text_6",     "pos1_text_7",
    "pos1_text_8",         "pos1_text_9",      "pos1_text_10",     "pos1_graphics_1", "pos1_graphics_2",
    "pos1_graphics_3",     "pos1_graphics_4",  "pos1_graphics_5",  "pos1_graphics_6", "pos1_graphics_7",
    "pos1_graphics_8",     "pos1_graphics_9",  "pos1_graphics_10", "pos2_text_1",     "pos2_text_2",
    "pos2_text_3",         "pos2_text_4",      "pos2_text_5",      "pos2_graphics_1", "pos2_graphics_2",
    "pos2_graphics_3",     "pos2_graphics_4",  "pos2_graphics_5",  "text_vehicle_details_01",
    "text_vehicle_details_02",
};

VehicleSelectInfo::VehicleSelectInfo(Scope& scope, LuaState* lua) {
    for (Ptr<RMLQuad>& details : m_details)
        details = scope.New<RMLQuad>(scope, "VehicleSelectVehicleDetails.rml", "CurvedVehicleSelectVehicleDetailsSetup",
                                     "VehicleSelectVehicleDetailsQuad", 600, 120);
    for (u32 i = 0; i < kNodes; ++i) {
        NodeData& n = m_nodes[i];
        n.index = i;
        // The root and the two screens start visible. The two detail rows get their flag from the
        // swing on every update.
        n.visible = i <= kLastScreenRow;
        n.angle = 0.0f;
        n.hologram = (i >= kFirstPlainGraphicsRow && i <= kLastPlainGraphicsRow) ? 0u : 1u;
        n.alpha = 1.0f;
        n.scale = 1.0f;
        n.height = 0.0f;
    }
    m_vehicleSelectDetails = scope.New<VehicleSelectDetails>();
    // The order of the calls matters: the first entry is panel 0, the incoming one, and the second
    // is panel 1, the outgoing one.
    m_vehicleSelectDetails->AddDetails(lua, s32(kDetailsRow0));
    m_vehicleSelectDetails->AddDetails(lua, s32(kDetailsRow1));
}

u8 VehicleSelectInfo::NodeInitializer(Scope&, const gx::ModelAsset*, const gx::MdlNode* node, gx::StateGroupWriter*,
                                      gx::CB_Object*, void* info, u32 nodeId) {
    auto* self = static_cast<VehicleSelectInfo*>(info);
    if (!tqVerify(self) || !tqVerify(node)) return 0;
    tqAssertMsg(NodeOfModel(nodeId, self->m_modelIndex), "NodeInModel(nodeId, self.m_modelIndex)");
    // A name found in the table stores its id under that row; should two nodes share a name, the
    // later one replaces the earlier.
    const s32 row = FindNodeName(kNodeNames, kNodes, node->Name());
    if (row >= 0)
        self->m_nodeIds[row] = nodeId;
    else
        WarnUnknownNode("VehicleSelectInfo", *node, nodeId);
    return 0;
}

const gx::StateGroup* VehicleSelectInfo::MeshInitializer(Scope& scope, gx::GpuDevice& device,
                                                         const gx::ModelAsset* asset, const gx::MdlNode* node,
                                                         const gx::MdlSubmesh* submesh, void* info, u32 nodeId,
                                                         bool rerun) {
    auto* self = static_cast<VehicleSelectInfo*>(info);
    if (!tqVerify(self) || !asset || !node || !submesh) return nullptr;
    tqAssertMsg(!rerun, "!rerun");
    tqAssertMsg(NodeOfModel(nodeId, self->m_modelIndex), "NodeInModel(nodeId, self.m_modelIndex)");
    const s32 row = FindNodeName(kNodeNames, kNodes, node->Name());
    // The signed comparison also rejects the negative row of an unknown name. Meshes outside the
    // two screens get no state group from here.
    if (row < s32(kFirstScreenRow) || row > s32(kLastScreenRow) || !self->m_nodes[row].hologram) return nullptr;
    return HologramMeshStates(scope, device, self->m_materials, *asset, *submesh, u32(row));
}

void VehicleSelectInfo::Update(VehicleSelectInfoVisual& out, Scope& frameScope, const FrameTimeSample& time,
                               LuaState* lua, s32 activeVehicle, u32 mode, float progress) {
    // Has to come first: it rewrites the detail rows' visibility and alpha, which the code below
    // then changes in place.
    m_vehicleSelectDetails->Update(time, lua, activeVehicle, ArrayView<NodeData>(m_nodes, kNodes));

    float h = 1.0f, y = 0.0f;
    if (mode == 0) {
        h = progress * progress * progress * progress;
        // While opening, the panels rise from -0.3 to 0 and fade in with the fourth power of
        // progress. Halfway, h is 0.0625 and y is (0.9 - 0.3) * 0.25 - 0.3 = -0.15. Closing only
        // fades, linearly and without a height change.
        y = (0.90000004f - 0.6f * progress) * progress * progress - 0.3f;
    } else if (mode == 2 || mode == 3) {
        h = 1.0f - progress;
    }

    float& turnUp = m_nodes[kFirstScreenRow].angle;
    turnUp += kScreenTurn * time.dt;
    // Keeps the angle within one turn so it does not grow and lose float precision. One
    // subtraction is enough because a frame's step is far below a full turn; at this speed a turn
    // takes about 63 seconds.
    if (turnUp >= kTwoPi) turnUp -= kTwoPi;
    float& turnDown = m_nodes[kLastScreenRow].angle;
    turnDown -= kScreenTurn * time.dt;
    if (turnDown < 0.0f) turnDown += kTwoPi;

    NodeData* rows[2] = {&m_nodes[kDetailsRow0], &m_nodes[kDetailsRow1]};
    for (NodeData* row : rows) {
        // This does not build up from frame to frame, as the swing sets the alpha anew each time.
        row->alpha *= h;
        row->height = y;
    }

    out = VehicleSelectInfoVisual();
    // The panels are drawn as markup quads, never as model nodes.
    out.showDetails0 = rows[0]->visible;
    // Cleared before the rows are copied, so the scene sees these nodes as hidden while
    // showDetails keeps the real state.
    rows[0]->visible = false;
    out.showDetails1 = rows[1]->visible;
    rows[1]->visible = false;
    for (u32 i = 0; i < 2; ++i)
        m_details[i]->ExportVisualData(frameScope, out.details[i], 0.0f, rows[i]->height, rows[i]->alpha,
                                       float(double(rows[i]->angle) * 180.0 / kInfoPi));

    out.active = mode != 1;
    // The visual gets its own copy, so later updates of m_nodes do not change a frame already
    // handed over. If the allocation fails, nodes stays empty and UpdateScene places no node.
    NodeData* copy = frameScope.Alloc<NodeData>(kNodes);
    if (copy) {
        std::memcpy(static_cast<void*>(copy), m_nodes, sizeof(m_nodes));
        out.nodes = ArrayView<NodeData>(copy, kNodes);
    }
}

void VehicleSelectInfo::UpdateScene(gx::GpuContext& context, const VehicleSelectInfoVisual& visual,
                                    MenuRenderer& menu, gx::ModelGroup& group) {
    tqPROFILE_ZONE("VehicleSelectInfo_UpdateScene");
    // Returns before the quads are submitted as well, so a closed menu shows neither nodes nor
    // panels.
    if (!visual.active) {
        HideNodes(group);
        return;
    }
    m_materials.BeginEdit(context);
    for (u32 i = 0; i < kNodes && i < visual.nodes.Size(); ++i) {
        if (!m_nodeIds[i]) continue;
        const gx::NodeId id(m_nodeIds[i]);
        const NodeData& n = visual.nodes[i];
        const gx::MdlNode* record = n.visible ? group.NodeInfo(id) : nullptr;
        if (!record) {
            group.SetVisible(id, false);
            continue;
        }
        // Scale acts on x and z alone and equally, so it does not distort the turn about y, and
        // the node keeps its height.
        const Mat4 placed = MulMat4(Mat4Translation(TVec3<float>{0.0f, n.height, 0.0f}),
                                    MulMat4(Mat4Scale(TVec3<float>{n.scale, 1.0f, n.scale}), Mat4RotationY(n.angle)));
        group.SetNodeWorld(id, MulMat4(record->world, placed), true);
        group.SetVisible(id, true);
    }
    m_materials.EndEdit(context);
    if (visual.showDetails0) RMLQuad::UpdateScene(visual.details[0], menu);
    if (visual.showDetails1) RMLQuad::UpdateScene(visual.details[1], menu);
}

void VehicleSelectInfo::HideNodes(gx::ModelGroup& group) const {
    for (u32 id : m_nodeIds)
        if (id) group.SetVisible(gx::NodeId(id), false);
}

void VehicleSelectInfo::RenderMarkup(Scope& scratch, MarkupDrawList& list, const VehicleSelectTexts& current,
                                     const VehicleSelectTexts& previous) {
    tqPROFILE_ZONE("VehicleSelectInfo_RenderMarkup");
    // Each panel has a cache of its own because the two hold different documents and texts.
    RenderDetails(scratch, list, *m_details[0], m_caches[0], current);
    RenderDetails(scratch, list, *m_details[1], m_caches[1], previous);
}

void VehicleSelectInfo::RenderDetails(Scope& scratch, MarkupDrawList& list, RMLQuad& panel, MarkupCache& cache,
                                      const VehicleSelectTexts& texts) {
    // Reload comes before Bind, so the cache is bound to the document the panel holds now.
    const bool reloaded = panel.ReloadRML();
    cache.Bind(panel.m_document.Get());
    cache.SetText("vehicle_make", texts.make);
    cache.SetText("vehicle_model", texts.model);
    cache.SetText("vehicle_name", texts.name);
    cache.SetText("vehicle_loadout", texts.loadout);
    // Tested after the texts are set, so the decision takes this frame's texts into account; a
    // reloaded panel is drawn even when they are the same.
    if (!reloaded && !cache.m_dirty) return;
    cache.m_dirty = false;
    panel.m_needsRender = true;
    panel.RenderMarkup(scratch, list);
}

}  // namespace tavik
