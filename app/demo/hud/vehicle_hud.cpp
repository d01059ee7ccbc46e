/*
 * Builds one player's HUD object, loads its tuning from Lua and turns part names into parts and
 * parts into model nodes. A request by name goes through the name table to a part number, then
 * through m_partNodes to a node index, and a part without a node drops out there. Visibility
 * changes go to a VehicleHudWrites, so the lookups hold no visibility state themselves. The
 * developer window reads the HUD's textures, and VehicleHuds picks one HUD for the camera or
 * passes a call on to every HUD present.
 */
#include "hud/vehicle_hud.h"

#include <imgui.h>
#include <lua.hpp>

#include <cstring>

#include "gameplay/vehicle_hud_lua.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/log.h"
#include "tavik/core/profile.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/imgui/imgui_texture_viewer.h"
#include "tavik/lua/lua_call.h"
#include "tavik/ui/markup_draw_list.h"

namespace tavik {

#define tqVEHICLE_HUD_NAME(name) #name,
// Names and the Type enum expand from the same part list, so a name's index here is its enum
// value.
const char* const VehicleHud::kPartNames[VehicleHud::kNumParts] = {tqVEHICLE_HUD_PARTS(tqVEHICLE_HUD_NAME)};
#undef tqVEHICLE_HUD_NAME

VehicleHud::VehicleHud(s32 hudType, u32 localPlayer) : m_hudtype(hudType), m_localPlayer(localPlayer) {
    // -1 means the model has no node for the part, which HasPart tests.
    for (s32& node : m_partNodes) node = -1;
    // Starting at the player's index puts neighbouring players on opposite parities, so their
    // markup passes in RenderUi fall on different frames.
    m_frameCounter = localPlayer;
    // RenderUi checks this 0 to 127 pattern on each step, so both must use the same formula.
    for (u32 i = 0; i < sizeof(padding); ++i) padding[i] = u8(i);
    for (u32 p = 0; p < kNumParts; ++p) m_partsByName.Insert(kPartNames[p], s32(p));
}

VehicleHud::VehicleHud(Scope& scope, s32 hudtype, u32 localPlayer, LuaState* lua, const LuaTableReference* uidata,
                       bool padUpgrades, bool plasma)
    : VehicleHud(hudtype, localPlayer) {
    (void)padUpgrades;
    m_plasmaShown = plasma;
    m_lua = lua;
    m_uidata = uidata;
    m_window = scope.New<ImGuiVehicleHudWindow>(ImGuiVehicleHudWindow::NameOf(hudtype), this);
    // Without Lua or its table the tuning stays at the VehicleHudData defaults.
    if (lua && uidata) LoadLuaData(*lua, *uidata);
}

VehicleHud::~VehicleHud() {
    if (m_device) m_materials.DisposeGraphics(*m_device);
}

void VehicleHud::LoadLuaData(LuaState& lua, const LuaTableReference& uidata) {
    lua_State* L = lua.L;
    // The stack height is kept to check below that the call left the Lua stack balanced.
    const int top = L ? lua_gettop(L) : 0;
    // A missing table or function is a reported failed call and the default.
    VehicleHudData data = L ? LuaPCallResult<0>(lua, LuaTableKey(&uidata, "VehicleHudData"), 1, VehicleHudData(),
                                                [](lua_State* S, int first, VehicleHudData& out, LuaErrorSink sink) {
                                                    FetchLuaRecord(S, first, lua_type(S, first), out, nullptr, sink);
                                                })
                            : VehicleHudData();
    // The whole record is replaced, so pointers obtained from FindGroup must not be kept across a
    // reload.
    m_vehicleHudData = data;
    tqAssertMsg(0 < m_vehicleHudData.arrowFadeInTime, "0 < m_vehicleHudData.arrowFadeInTime");
    if (L) tqAssertMsg(lua_gettop(L) == top, "lua_gettop(L) == top");
}

s32 VehicleHud::NodeIndex(u32 part) const {
    tqAssertMsg(HasPart(part), "HasPart(partId)");
    // A part in range but without a node also yields -1, from the table.
    return part < kNumParts ? m_partNodes[part] : -1;
}

s32 VehicleHud::FindPart(const char* name) const { return m_partsByName.Find(name); }

void VehicleHud::SetPartVisible(VehicleHudWrites& out, u32 part, u8 mask) const {
    // The guard keeps -1 from being cast to a huge unsigned node index.
    if (HasPart(part)) out.SetNodeVisible(u32(m_partNodes[part]), mask);
}

bool VehicleHud::IsPartVisible(const VehicleHudWrites& out, u32 part) const {
    return HasPart(part) && out.IsNodeVisible(u32(m_partNodes[part]));
}

void VehicleHud::SetNodeVisible(VehicleHudWrites& out, const char* node, bool visible) const {
    tqAssertMsg(node, "node");
    if (!node) return;
    tqAssertMsg(0 < strlen(node), "0 < strlen(node)");
    const s32 part = FindPart(node);
    // Only an unknown name is logged; a known part whose model lacks the node is skipped silently
    // by SetPartVisible.
    if (part < 0) {
        tqLogWarn("VehicleHud", "Failed to find node [%s] in VehicleHud::SetNodeVisible", node);
        return;
    }
    // The bool argument picks the bool overload, which widens true to mask 255; as a plain u8 it
    // would be 1.
    SetPartVisible(out, u32(part), visible);
}

const VehicleHUDGroup* VehicleHud::FindGroup(const char* name) const {
    if (!name) return nullptr;
    const size_t length = strlen(name);
    const ArrayData<VehicleHUDGroup>& groups = m_vehicleHudData.groups;
    // Lengths are compared first, so memcmp stays inside both strings and "ab" does not match
    // "abc".
    for (u32 i = 0; i < groups.Length(); ++i)
        if (groups[i].name.length() == length && memcmp(groups[i].name.c_str(), name, length) == 0) return &groups[i];
    return nullptr;
}

// ---- The developer window ------------------------------------------------------

const char* ImGuiVehicleHudWindow::NameOf(s32 hudtype) {
    switch (hudtype) {
        case VehicleHud::COCKPIT: return "VehicleHud-Cockpit";
        case VehicleHud::COCKPIT_VR: return "VehicleHud-Cockpit-VR";
        case VehicleHud::TRAILING: return "VehicleHud-Trailing";
        default: return "VehicleHud-Unknown";
    }
}

const char* ImGuiVehicleHudWindow::GetCategory(int level) const {
    switch (level) {
        case 0: return "Vehicle";
        case 1: return "HUD";
        default: return nullptr;
    }
}

void ImGuiVehicleHudWindow::Draw(const ImGuiLock& lock, float elapsed, gx::GpuDevice* device) {
    // Kept for the Draw without arguments, which needs the device to query texture sizes.
    m_device = device;
    ImGuiDeveloperWindow::Draw(lock, elapsed, device);
}

void ImGuiVehicleHudWindow::Draw() {
    ImGui::SetWindowSize(ImVec2(1030.0f, 1030.0f), ImGuiCond_FirstUseEver);
    ImGui::TextUnformatted("VehicleHud details");
    VehicleHud* hud = m_hud.Get();
    if (!hud) return;
    const TextureId sheet = hud->m_hudSheet.Id();
    const TextureId rml = hud->m_rmlTexture.Get();
    if (sheet.IsValid()) ImGui::Checkbox("Show Texture", &m_showHudSheet);
    if (rml.IsValid()) ImGui::Checkbox("Show RML Texture", &m_showRmlTexture);
    if (!m_device) return;
    float tint[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    char label[160];
    // The checkbox state outlives a texture, so validity is tested again before the viewer is
    // drawn.
    if (m_showRmlTexture && rml.IsValid()) {
        snprintf(label, sizeof(label), "%s-RML Texture", GetName());
        ImGui::TextUnformatted(label);
        // The label differs per viewer, which keeps the widget ids of the two viewers apart.
        ImGui::PushID(label);
        ImGui::TextureViewer(rml, m_device->GetTextureInfo(rml), tint);
        ImGui::PopID();
    }
    if (m_showHudSheet && sheet.IsValid()) {
        snprintf(label, sizeof(label), "%s-HudsheetTexture", GetName());
        ImGui::TextUnformatted(label);
        ImGui::PushID(label);
        ImGui::TextureViewer(sheet, m_device->GetTextureInfo(sheet), tint);
        ImGui::PopID();
    }
}

s32 VehicleHud::GeometryIndex(u32 geoCount) const {
    // The sign is tested before the cast; with 2 entries, type 2 is rejected as well.
    if (m_hudtype < 0 || u32(m_hudtype) >= geoCount) {
        tqLogError("HUD", "HUD type %d has no geometry among %u entries; the HUD shows none\n", m_hudtype, geoCount);
        return -1;
    }
    return m_hudtype;
}

VehicleHud* VehicleHuds::Select(s32 cameraMode, bool inside) const {
    const u32 kind = cameraMode == 0 ? 1u : inside ? 0u : 2u;
    // With only slot 2 filled, camera mode 0 gets slot 2, but an inside camera in another mode
    // gets null, since the fallback takes a single step.
    if (m_huds[kind]) return m_huds[kind];
    return kind + 1 < kNumHuds ? m_huds[kind + 1] : nullptr;
}

void VehicleHuds::SetAbilities(ArrayView<const TextureId> textures) {
    tqAssertMsg(textures.Size() <= VehicleHud::kAbilitySlots,
                "abilityTextures.Size() <= sizeof( ArraySize_( m_abilityTextures ).elems )");
    // The count is clamped as well as asserted. Given 3 textures, slots 3 and 4 keep what they
    // held.
    const u32 n = textures.Size() < VehicleHud::kAbilitySlots ? textures.Size() : VehicleHud::kAbilitySlots;
    for (VehicleHud* hud : m_huds) {
        if (!hud) continue;
        for (u32 i = 0; i < n; ++i) hud->m_abilityTextures[i] = textures[i];
    }
}

void VehicleHuds::AcquireStreamingAssets(const HudConfig& config, StreamingModelPool* pool) {
    for (VehicleHud* hud : m_huds)
        if (hud) hud->AcquireStreamingAssets(config, pool);
}

void VehicleHuds::UpdateSceneHidden(StreamingModelPool* pool) {
    for (VehicleHud* hud : m_huds)
        if (hud) hud->UpdateSceneHidden(pool);
}

}  // namespace tavik
