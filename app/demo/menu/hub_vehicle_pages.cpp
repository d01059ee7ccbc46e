/*
 * Backs the hub's platform, vehicle select page, vehicle camera zoom and vehicle editor. The node
 * visitors get their object through a void pointer, match nodes by name without regard to case,
 * and write transforms or node ids into that object; those shown here return 0 whether or not a
 * node matched. The mesh visitors turn a node name into a small key and ask for hologram states
 * under it, or return null for other meshes. The rest builds the pages' quads, passes set-up and
 * release calls on to them, and reads the zoom values from Lua.
 */
#include "menu/hub_vehicle_pages.h"

#include <lua.hpp>

#include "config/text_compare.h"
#include "game/ui/hub_script_calls.h"
#include "menu/hub_model_nodes.h"
#include "menu/stacked_menu.h"
#include "render/menu_config.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/gx/model_asset.h"
#include "tavik/gx/model_factory.h"
#include "tavik/gx/model_list.h"

namespace tavik {

HubPlatform::HubPlatform(Scope&) {}

void HubPlatform::ReloadLuaData(LuaState&) { ++m_luaLoads; }

// The position in this array is the model's slot in m_models, and AddModels relies on slot 0 being
// the pit changer. Names are tested by their first character, so an unused name must be an empty
// string and not null. Its slot stays null, and AddModels passes over it.
void HubPlatform::LoadModels(const MenuConfig& config, ModelFactory& models, AssetScope& assets) {
    const char* const names[kModels] = {config.pitChangerGeo, config.pitChanger2Geo, config.pitChanger3Geo,
                                        config.pitAdvertGeo};
    for (u32 i = 0; i < kModels; ++i)
        if (names[i][0]) m_models[i] = models.Load(AssetName(names[i]), assets);
}

void HubPlatform::AddModels(gx::ModelList& list) {
    for (u32 i = 0; i < kModels; ++i) {
        if (!m_models[i]) continue;
        const u32 id = list.Add(m_models[i]);
        // Ids sit one place below their model: the advert, model 3, goes to m_modelIds[2]. A model
        // that was not loaded leaves its id at the initial 0.
        if (i > 0) m_modelIds[i - 1] = id;
    }
}

// The rest transform and the current transform both start from the node's world matrix, so the
// platform begins with no offset from rest. Row 3 of that matrix is the translation. Without a
// matching node both stay identity and the node id stays 0.
u8 HubPlatform::FindPlatformNode(Scope&, const gx::ModelAsset*, const gx::MdlNode* node, gx::StateGroupWriter*,
                                 gx::CB_Object*, void* platform, u32 nodeId) {
    auto* self = static_cast<HubPlatform*>(platform);
    if (!tqVerify(self) || !node || !EqualsIgnoringCase(node->Name(), kPlatformNode)) return 0;
    self->m_restTransform = node->world;
    self->m_transform = node->world;
    self->m_restPosition = node->world.rows[3];
    self->m_platformNodeId = s32(nodeId);
    return 0;
}

HubVehicle::HubVehicle(Scope&, HubPlatform& platform, Camera* camera) : m_platform(&platform), m_camera(camera) {}

// Until a node matches, the spawn transform stays identity. The match ignores case, and a later
// node of the same name would replace an earlier one.
u8 HubVehicle::FindSpawnNode(Scope&, const gx::ModelAsset*, const gx::MdlNode* node, gx::StateGroupWriter*,
                             gx::CB_Object*, void* vehicle, u32) {
    auto* self = static_cast<HubVehicle*>(vehicle);
    if (tqVerify(self) && node && EqualsIgnoringCase(node->Name(), kSpawnNode)) self->m_spawnTransform = node->world;
    return 0;
}

namespace {

// Rows of kNodeNames that hold the two background screens. MeshInitializer uses the range both as
// a filter and as material keys, so it has to move with the table.
constexpr u32 kFirstScreenRow = 1, kLastScreenRow = 2;

}  // namespace

// The order is a contract: a name's index is its slot in m_nodeIds, and rows 1 and 2 must remain
// the screens. The count must match kNodes, since a shorter list would leave null names at the
// end.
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

VehicleSelectInfo::VehicleSelectInfo(Scope& scope, LuaState*) {
    for (Ptr<RMLQuad>& details : m_details)
        details = scope.New<RMLQuad>(scope, "VehicleSelectVehicleDetails.rml", "CurvedVehicleSelectVehicleDetailsSetup",
                                     "VehicleSelectVehicleDetailsQuad", 600, 120);
}

u8 VehicleSelectInfo::NodeInitializer(Scope&, const gx::ModelAsset*, const gx::MdlNode* node, gx::StateGroupWriter*,
                                      gx::CB_Object*, void* info, u32 nodeId) {
    auto* self = static_cast<VehicleSelectInfo*>(info);
    if (!tqVerify(self) || !tqVerify(node)) return 0;
    // m_modelIndex starts at -1 and is what node ids are checked against, so it has to be set
    // before the model's nodes are visited.
    tqAssertMsg(NodeOfModel(nodeId, self->m_modelIndex), "NodeInModel(nodeId, self.m_modelIndex)");
    // A negative row means the name is not in the table. Such a node is reported and no slot is
    // touched.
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
    // The signed comparison also turns away the negative result for an unknown name.
    // "screen_bkg_02" is row 2 and goes on with key 2, while "pos1_text_1" is row 3 and gets null.
    if (row < s32(kFirstScreenRow) || row > s32(kLastScreenRow)) return nullptr;
    return HologramMeshStates(scope, device, self->m_materials, *asset, *submesh, u32(row));
}

const char* const VehicleSelectMenu::kScannerNodeNames[kScannerNodes] = {
    "Hinge", "Arm", "Scanner", "Lens", "Lens_Holo", "lens_arm_left", "lens_arm_holo_left", "lens_arm_right",
    "lens_arm_holo_right"};

u8 VehicleSelectMenu::NodeInitializer(Scope&, const gx::ModelAsset*, const gx::MdlNode* node, gx::StateGroupWriter*,
                                      gx::CB_Object*, void* page, u32 nodeId) {
    auto* self = static_cast<VehicleSelectMenu*>(page);
    if (!tqVerify(self) || !node) return 0;
    // Nodes that match no scanner name are passed over without a warning, unlike in the info
    // panel's visitor, because the hub scene holds many other nodes.
    for (u32 i = 0; i < kScannerNodes; ++i)
        if (EqualsIgnoringCase(kScannerNodeNames[i], node->Name())) self->m_scannerNodeIds[i] = nodeId;
    return 0;
}

const gx::StateGroup* VehicleSelectMenu::MeshInitializer(Scope& scope, gx::GpuDevice& device,
                                                         const gx::ModelAsset* asset, const gx::MdlNode* node,
                                                         const gx::MdlSubmesh* submesh, void* page, u32,
                                                         bool rerun) {
    // The order here gives the material key and is separate from kScannerNodeNames:
    // "lens_arm_holo_left" is key 1 here but slot 6 there.
    static const char* const kLenses[] = {"Lens_Holo", "lens_arm_holo_left", "lens_arm_holo_right"};
    auto* self = static_cast<VehicleSelectMenu*>(page);
    if (!tqVerify(self) || !asset || !node || !submesh) return nullptr;
    tqAssertMsg(!rerun, "!rerun");
    const s32 lens = FindNodeName(kLenses, 3, node->Name());
    if (lens < 0) return nullptr;
    return HologramMeshStates(scope, device, self->m_materials, *asset, *submesh, u32(lens));
}

void VehicleSelectMenu::DisposeGraphics(gx::GpuDevice& device) {
    m_materials.DisposeGraphics(device);
    m_info->m_materials.DisposeGraphics(device);
}

VehicleSelectMenu::VehicleSelectMenu(Scope& scope, LuaState* lua, HubVehicle& vehicle) : m_vehicle(&vehicle) {
    m_info = scope.New<VehicleSelectInfo>(scope, lua);
    m_prompt = scope.New<RMLQuad>(scope, "VehicleSelectPrompt.rml", "CurvedVehicleSelectPromptSetup",
                                  "VehicleSelectPrompt", 1000, 83);
    m_customisePrompt = scope.New<RMLQuad>(scope, "VehicleSelectCustomisePrompt.rml",
                                           "CurvedVehicleSelectCustomizePromptSetup", "VehicleSelectCustomizePrompt",
                                           500, 40);
}

// The three names are treated differently. A null or empty pre-defined name keeps the current
// selection, but a null fixed or built name clears what was stored from an earlier call.
void VehicleSelectMenu::SetInitialVehicles(const char* preDefined, const char* fixed, const char* built) {
    if (preDefined && preDefined[0]) m_selectedPredefinedVehicle = preDefined;
    m_initialFixedVehicle = fixed ? fixed : "";
    m_initialBuiltVehicle = built ? built : "";
}

// Indices 0 and 1 are the info panel's details, 2 the prompt and 3 the customise prompt; anything
// higher gives null.
RMLQuad* VehicleSelectMenu::Quad(u32 i) const {
    if (i < 2) return m_info->m_details[i].Get();
    return i == 2 ? m_prompt.Get() : i == 3 ? m_customisePrompt.Get() : nullptr;
}

namespace {

struct HubZoomData {
    float a = 0.0f;
    float b = 0.0f;
    float c = 0.0f;
};

// Reads the table at the given stack index into out. A value that is not a table is reported to
// the sink and leaves out unchanged; a field that is missing or not a number keeps its earlier
// value. Strings holding digits are not converted, as the type test is exact.
void FetchHubZoomData(lua_State* L, int index, HubZoomData& out, LuaErrorSink sink) {
    if (lua_type(L, index) != LUA_TTABLE) {
        LuaArgTypeError(L, index, "struct tavik::HubZoomData", lua_typename(L, lua_type(L, index)), sink);
        return;
    }
    float* fields[3] = {&out.a, &out.b, &out.c};
    const char* names[3] = {"a", "b", "c"};
    for (u32 i = 0; i < 3; ++i) {
        // Each field is pushed and popped within its own round, so the stack height is unchanged
        // and a negative index would still point at the table in the next round.
        lua_getfield(L, index, names[i]);
        if (lua_type(L, -1) == LUA_TNUMBER) *fields[i] = float(lua_tonumber(L, -1));
        lua_pop(L, 1);
    }
}

}  // namespace

void HubZoom::ReloadLuaData(LuaState& lua, const LuaTableReference& hub) {
    // The fields of a default HubZoomData are 0, so one the script leaves out stays 0 and trips
    // its assert below.
    const HubZoomData data =
        LuaPCallResult<0>(lua, LuaTableFunction(&hub, "HubZoomData"), 1, HubZoomData(), &FetchHubZoomData);
    tqAssertMsg(0.0f < data.a, "0.0f < hubZoomData.a");
    tqAssertMsg(0.0f < data.b, "0.0f < hubZoomData.b");
    tqAssertMsg(0.0f < data.c, "0.0f < hubZoomData.c");
    zoomFov = data.a;
    // With b = 1.0 the half-life is 0.5 seconds, the same as the member's default.
    zoomHalfLife = data.b * 0.5f;
    dollyDistance = data.c;
}

VehicleEditorMenu::VehicleEditorMenu(Scope& scope, GameSystems*, LuaState*) {
    m_stackedMenu = scope.New<StackedMenu>(scope, kDocument);
    m_vehicleDetails = scope.New<RMLQuad>(scope, "VehicleEditorVehicleDetails.rml",
                                          "CurvedVehicleEditorVehicleDetailsSetup", "VehicleEditorVehicleDetailsQuad",
                                          300, 60);
    m_closePrompt = scope.New<RMLQuad>(scope, "VehicleEditorPartClosePrompt.rml",
                                       "CurvedVehicleEditorPartClosePromptSetup", "VehicleEditorPartClosePrompt", 600,
                                       80);
    m_messagePopup = scope.New<RMLQuad2D>(scope, "vehicleeditorerror.rml", 800, 300);
}

// The stacked menu's quad may be null, here and in the set-up and release methods below, so it is
// tested each time; the panels built in the constructor are used directly. The message popup takes
// no part in the Lua set-up.
void VehicleEditorMenu::ReloadLuaData(LuaState& lua) {
    ++m_luaLoads;
    if (m_stackedMenu->m_quad) m_stackedMenu->m_quad->InitializeLua(lua);
    m_vehicleDetails->InitializeLua(lua);
    m_closePrompt->InitializeLua(lua);
}

// Only raises the request flags; no document is reloaded within this call.
void VehicleEditorMenu::ReloadMarkup() {
    if (m_stackedMenu->m_quad) m_stackedMenu->m_quad->m_reloadRequested = true;
    m_vehicleDetails->m_reloadRequested = true;
    m_closePrompt->m_reloadRequested = true;
    m_messagePopup->m_reloadRequested = true;
}

void VehicleEditorMenu::InitializeGraphics(Scope& scope, gx::GpuDevice& device, MenuRenderer& menu) {
    if (m_stackedMenu->m_quad) m_stackedMenu->m_quad->InitializeGraphics(scope, device, menu);
    m_vehicleDetails->InitializeGraphics(scope, device, menu);
    m_closePrompt->InitializeGraphics(scope, device, menu);
    m_messagePopup->InitializeGraphics(device, menu, nullptr);
}

void VehicleEditorMenu::InitializeMarkup(Scope& scope) {
    if (m_stackedMenu->m_quad) m_stackedMenu->m_quad->InitializeMarkup(scope);
    m_vehicleDetails->InitializeMarkup(scope);
    m_closePrompt->InitializeMarkup(scope);
    m_messagePopup->InitializeMarkup(scope);
}

void VehicleEditorMenu::DisposeMarkup() {
    if (m_stackedMenu->m_quad) m_stackedMenu->m_quad->DisposeMarkup();
    m_vehicleDetails->DisposeMarkup();
    m_closePrompt->DisposeMarkup();
    m_messagePopup->DisposeMarkup();
}

void VehicleEditorMenu::ReleaseGraphics(gx::GpuDevice& device) {
    if (m_stackedMenu->m_quad) m_stackedMenu->m_quad->DisposeGraphics(device);
    m_vehicleDetails->DisposeGraphics(device);
    m_closePrompt->DisposeGraphics(device);
    m_messagePopup->DisposeGraphics(device);
}

bool VehicleEditorMenu::IsActive() const { return m_stackedMenu->m_state == StackedMenu::kActive; }

// Only the pointer to the parts is kept, so the tree must outlive its use by the editor. A null
// title becomes an empty one. The state set here is what IsActive reads.
void VehicleEditorMenu::Activate(const char* title, VehiclePart* parts) {
    m_title = title ? title : "";
    m_parts = parts;
    if (m_stackedMenu) m_stackedMenu->m_state = StackedMenu::kActive;
}

}  // namespace tavik
