/*
 * Two state machines, both stepped by Update, run the page: one opens, browses and closes the
 * menu, the other sweeps the scanner. Vehicles are addressed by one flat index, and the browsing
 * orders are lists of such indices. SelectVehicle links the two machines: it moves the hub
 * vehicle, replaces the texts and starts an idle scanner. Update then copies texts, times and scan
 * state into a visual, from which UpdateScene poses the scanner and RenderMarkup draws the detail
 * texts. OnVehiclesReady has to supply the presets first, because the initial pick waits until
 * there are some.
 */
#include "menu/vehicle_select_menu.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/audio_system.h"
#include "config/text_compare.h"
#include "gameplay/user_input.h"
#include "menu/hub_script_calls.h"
#include "gameplay/frame_time_sample.h"
#include "gameplay/gameplay_data.h"
#include "menu/hub_model_nodes.h"
#include "render/menu_renderer.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/log.h"
#include "tavik/core/math/mat4.h"
#include "tavik/core/math/wrap.h"
#include "tavik/core/profile.h"
#include "tavik/gx/model_asset.h"
#include "tavik/gx/model_group.h"
#include "vehicle/fixed_vehicles.h"
#include "vehicle/game_vehicle.h"
#include "vehicle/vehicle_parts.h"

namespace tavik {

namespace {

constexpr float kScannerPi = 3.1415927f;
// Shared by MeshInitializer, which creates the hologram materials under keys 0 to 2, and
// UpdateScene, which lights the same keys.
constexpr u32 kLensKeys = 3;

// A transition's step; a non-positive duration finishes at once.
float TransitionStep(float dt, float duration) { return duration > 0.0f ? dt / duration : 1.0f; }

float ScanClamp(float f) { return f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f; }

// The phase's share of a duration; a non-positive one is over.
float ScanPhase(float time, float duration) { return duration > 0.0f ? ScanClamp(time / duration) : 1.0f; }

// Copies the text into frame memory, so the visual does not depend on a member string that a later
// selection overwrites. A failed allocation yields an empty text, never null.
const char* VisualText(Scope& frameScope, const rde::string& text) {
    char* copy = frameScope.Alloc<char>(u32(text.length() + 1));
    if (!copy) return "";
    // The extra byte is the terminating zero.
    std::memcpy(copy, text.c_str(), text.length() + 1);
    return copy;
}

// The array order is the one TakeTexts writes: make, model, name, loadout. Both have to change
// together.
VehicleSelectTexts VisualTexts(Scope& frameScope, const rde::string (&texts)[4]) {
    VehicleSelectTexts t;
    t.make = VisualText(frameScope, texts[0]);
    t.model = VisualText(frameScope, texts[1]);
    t.name = VisualText(frameScope, texts[2]);
    t.loadout = VisualText(frameScope, texts[3]);
    return t;
}

// Position of a vehicle index within a browsing order, or -1 if it is not listed. The result is a
// place in the list, not a vehicle index.
s32 OrderIndexOf(const rde::vector<u32>& order, u32 value) {
    for (u32 i = 0; i < order.size(); ++i)
        if (order[i] == value) return s32(i);
    return -1;
}

}  // namespace

// Without a Lua state every time stays 0, which makes the menu's transitions finish in a single
// step. The positions 0 to 6 are the contract with the script function, so a reordering there must
// be matched here.
VehicleSelectMenuData ReadVehicleSelectMenu(LuaState* lua, ArrayData<float>& list) {
    VehicleSelectMenuData d;
    if (!lua || !lua->L) return d;
    LuaCallArrayInto<float, 0>(*lua, LuaGlobalKey("GetVehicleSelectMenu"), list);
    d.acceptCloseTime = ListNumber(list, 0);
    d.backCloseTime = ListNumber(list, 1);
    d.openTime = ListNumber(list, 2);
    d.scanStartTime = ListNumber(list, 3);
    d.scanPeriod = ListNumber(list, 4);
    d.scanFinishTime = ListNumber(list, 5);
    d.scanIdleTime = ListNumber(list, 6);
    return d;
}

// The polynomial is nested to need few multiplications. At f = 1 the bracket is 35 - 84 + 70 - 20
// = 1; at f = 0.5 it is 8, times 1/16 gives 0.5.
float ScannerDeployCurve(float f) {
    const float f4 = f * f * f * f;
    return f4 * (35.0f + f * (-84.0f + f * (70.0f - 20.0f * f)));
}

// Start covers the first half turn, finish the second, and the loop runs whole turns in between,
// so a finished scan ends on a full turn, which looks the same as the idle turn of 0.
ScannerPose ScannerPoseAt(u32 scanState, float scanTime, float scanStartTime, float scanPeriod,
                          float scanFinishTime) {
    ScannerPose pose;
    // A non-positive period turns no faster than one turn per second.
    const float period = scanPeriod > 0.0f ? scanPeriod : 1.0f;
    switch (scanState) {
        case VehicleSelectMenu::kScanIdle:
            break;
        case VehicleSelectMenu::kScanStart: {
            const float f = ScanPhase(scanTime, scanStartTime);
            // The exponent makes the speed at f = 1 equal to the loop's one turn per period. With
            // a start of 2 s and a period of 1 s it is 4: halfway through, the turn is 0.5 *
            // 0.0625 = 0.03125, and at the end the speed is 0.5 * 4 / 2 = 1 turn per second.
            pose.turn = 0.5f * std::pow(f, 2.0f * scanStartTime / period);
            pose.deploy = ScannerDeployCurve(f);
            break;
        }
        case VehicleSelectMenu::kScanLoop:
            // The 0.5 continues from where the start phase ended. When UpdateScan wraps the time
            // by a period, the turn drops by exactly one, which is not visible.
            pose.turn = scanTime / period + 0.5f;
            pose.deploy = 1.0f;
            break;
        case VehicleSelectMenu::kScanFinish: {
            const float f = ScanPhase(scanTime, scanFinishTime);
            // The start curve mirrored: it leaves 0.5 at the loop's speed and slows down to a turn
            // of 1 while the scanner folds away.
            pose.turn = (2.0f - std::pow(1.0f - f, 2.0f * scanFinishTime / period)) * 0.5f;
            pose.deploy = 1.0f - ScannerDeployCurve(f);
            break;
        }
        default:
            tqAssertMsg(false, "false");
            break;
    }
    return pose;
}

const char* ImGuiVehicleSelectMenuWindow::GetCategory(int level) const {
    return level == 0 ? "Game" : level == 1 ? "Menu" : nullptr;
}

// The first four names must stay in the order of ScannerNode, because UpdateScene uses those
// values to index the ids stored under these positions.
const char* const VehicleSelectMenu::kScannerNodeNames[kScannerNodes] = {
    "Hinge", "Arm", "Scanner", "Lens", "Lens_Holo", "lens_arm_left", "lens_arm_holo_left", "lens_arm_right",
    "lens_arm_holo_right"};

// The hub vehicle is held by pointer and must outlive the menu. No vehicle is chosen here; that is
// left to the first update that finds presets.
VehicleSelectMenu::VehicleSelectMenu(Scope& scope, LuaState* lua, HubVehicle& vehicle) : m_vehicle(&vehicle) {
    m_info = scope.New<VehicleSelectInfo>(scope, lua);
    m_prompt = scope.New<RMLQuad>(scope, "VehicleSelectPrompt.rml", "CurvedVehicleSelectPromptSetup",
                                  "VehicleSelectPrompt", 1000, 83);
    m_customisePrompt = scope.New<RMLQuad>(scope, "VehicleSelectCustomisePrompt.rml",
                                           "CurvedVehicleSelectCustomizePromptSetup", "VehicleSelectCustomizePrompt",
                                           500, 40);
    m_window = scope.New<ImGuiVehicleSelectMenuWindow>(this);
}

// Called with each node of the scene, with the menu passed as page. Names are compared without
// regard to case, and if two nodes share a name the later one's id is kept.
u8 VehicleSelectMenu::NodeInitializer(Scope&, const gx::ModelAsset*, const gx::MdlNode* node, gx::StateGroupWriter*,
                                      gx::CB_Object*, void* page, u32 nodeId) {
    auto* self = static_cast<VehicleSelectMenu*>(page);
    if (!tqVerify(self) || !node) return 0;
    for (u32 i = 0; i < kScannerNodes; ++i)
        if (EqualsIgnoringCase(kScannerNodeNames[i], node->Name())) self->m_scannerNodeIds[i] = nodeId;
    return 0;
}

const gx::StateGroup* VehicleSelectMenu::MeshInitializer(Scope& scope, gx::GpuDevice& device,
                                                         const gx::ModelAsset* asset, const gx::MdlNode* node,
                                                         const gx::MdlSubmesh* submesh, void* page, u32,
                                                         bool rerun) {
    static const char* const kLenses[kLensKeys] = {"Lens_Holo", "lens_arm_holo_left", "lens_arm_holo_right"};
    auto* self = static_cast<VehicleSelectMenu*>(page);
    if (!tqVerify(self) || !asset || !node || !submesh) return nullptr;
    tqAssertMsg(!rerun, "!rerun");
    // The position in kLenses becomes the material key, so a mesh under any other node gets null
    // and no hologram material.
    const s32 lens = FindNodeName(kLenses, kLensKeys, node->Name());
    if (lens < 0) return nullptr;
    return HologramMeshStates(scope, device, self->m_materials, *asset, *submesh, u32(lens));
}

void VehicleSelectMenu::DisposeGraphics(gx::GpuDevice& device) {
    m_materials.DisposeGraphics(device);
    m_info->m_materials.DisposeGraphics(device);
}

// Null counts as empty. The names are only stored here; UpdateState resolves them once presets
// exist and then clears them. An empty pre-defined name leaves the default of
// m_selectedPredefinedVehicle in place.
void VehicleSelectMenu::SetInitialVehicles(const char* preDefined, const char* fixed, const char* built) {
    m_initialPredefinedVehicle = preDefined ? preDefined : "";
    if (!m_initialPredefinedVehicle.empty()) m_selectedPredefinedVehicle = m_initialPredefinedVehicle;
    m_initialFixedVehicle = fixed ? fixed : "";
    m_initialBuiltVehicle = built ? built : "";
}

RMLQuad* VehicleSelectMenu::Quad(u32 i) const {
    if (i < 2) return m_info->m_details[i].Get();
    return i == 2 ? m_prompt.Get() : i == 3 ? m_customisePrompt.Get() : nullptr;
}

// ---- Selection -----------------------------------------------------------------

const VehiclePart* VehicleSelectMenu::PartTreeOf(const HubVehicleServices& services, u32 index) const {
    const u32 n = NumPresets();
    const u32 f = services.fixedVehicles ? services.fixedVehicles->GetNumVehicles() : 0;
    if (index < n) return nullptr;
    if (index < n + f) return services.fixedVehicles->GetVehicle(index - n);
    const VehicleParts::VehicleList* built = services.vehicleParts ? services.vehicleParts->Vehicles() : nullptr;
    if (!built || index - n - f >= built->size()) return nullptr;
    return (*built)[index - n - f];
}

void VehicleSelectMenu::TakeTexts(rde::string (&out)[4], const CarConfig& config) const {
    out[0] = config.make;
    out[1] = config.model;
    out[2] = config.name;
    out[3] = config.loadout;
}

// The presets are set before the order is built, since the order counts them through NumPresets.
// The view points into the hub vehicle's own list, so that list must stay in place.
void VehicleSelectMenu::OnVehiclesReady(const HubVehicleServices& services, GameVehicleSystem& vehicles) {
    m_allVehicles = ArrayView<GameVehicleId>(m_vehicle->m_allVehicles.Data(), m_vehicle->NumListed());
    UpdateBuiltVehicleOrder(services, vehicles);
}

// Lists presets, fixed vehicles, race-ready built vehicles, then unready ones that have a name.
// With 2 presets, 1 fixed vehicle and built vehicles A (ready), B (unready, 5 parts) and C
// (unready, 9 parts), the order is 0, 1, 2, 3, 5, 4. The league order holds presets only.
void VehicleSelectMenu::UpdateBuiltVehicleOrder(const HubVehicleServices& services, GameVehicleSystem& vehicles) {
    m_vehicleOrder.clear();
    m_leagueOrder.clear();
    const u32 n = NumPresets();
    const u32 f = services.fixedVehicles ? services.fixedVehicles->GetNumVehicles() : 0;
    for (u32 i = 0; i < n; ++i) {
        m_vehicleOrder.push_back(i);
        const char* name = vehicles.GetConfigName(m_allVehicles[i]);
        if (name && std::strstr(name, kLeagueSeriesTag)) m_leagueOrder.push_back(i);
    }
    for (u32 i = 0; i < f; ++i) m_vehicleOrder.push_back(n + i);

    const VehicleParts::VehicleList* built = services.vehicleParts ? services.vehicleParts->Vehicles() : nullptr;
    if (!built) return;
    struct Unready {
        u32 index;
        u32 parts;
    };
    rde::vector<Unready> unready;
    for (u32 b = 0; b < built->size(); ++b) {
        const VehiclePart* chassis = (*built)[b];
        // A skipped entry still uses up its number b, so the flat index keeps matching the storage
        // position that PartTreeOf looks up.
        if (!chassis) continue;
        if (services.vehicleParts->IsVehicleReadyToRace(chassis))
            m_vehicleOrder.push_back(n + f + b);
        else if (!chassis->m_name.empty())
            unready.push_back({b, chassis->CountDescendants()});
    }
    // Most parts first; equal counts keep their storage order.
    std::stable_sort(unready.begin(), unready.end(), [](const Unready& a, const Unready& b) { return a.parts > b.parts; });
    for (const Unready& u : unready) m_vehicleOrder.push_back(n + f + u.index);
}

// The order is rebuilt first because any change to the built vehicles can shift their indices. A
// given vehicle is selected through SetSelection, without animation; keeping the old one goes
// through SelectVehicle.
void VehicleSelectMenu::UpdateBuiltSelection(const HubVehicleServices& services, GameplayData& data,
                                             const VehiclePart* built, const FrameTimeSample& time) {
    GameVehicleSystem* vehicles = data.m_vehicles;
    if (!tqVerifyMsg(vehicles, "vehicles")) return;
    UpdateBuiltVehicleOrder(services, *vehicles);
    const u32 n = NumPresets();
    const u32 nf = n + (services.fixedVehicles ? services.fixedVehicles->GetNumVehicles() : 0);
    if (built) {
        const u32 index = nf + (services.vehicleParts ? services.vehicleParts->GetChassisIdx(built) : 0);
        SetSelection(services, *vehicles, m_vehicle->GetGameVehicleId(index), index);
        return;
    }
    // Preset and fixed indices come before the built ones, so changes among the built vehicles do
    // not move them.
    if (m_selectedIdx < nf) return;
    tqAssertMsg(m_vehiclePart, "m_vehicle");
    if (m_vehiclePart && !m_vehiclePart->m_name.empty() && services.vehicleParts) {
        // The chassis may have moved in storage, so its index is looked up again from the pointer.
        // It is stored before SelectVehicle runs, because that reads m_selectedIdx to collect the
        // previous texts.
        m_selectedIdx = nf + services.vehicleParts->GetChassisIdx(m_vehiclePart);
    } else {
        m_vehiclePart = nullptr;
        // A chassis without a name is not kept; the selection falls back to the last preset.
        m_selectedIdx = n > 0 ? n - 1 : 0;
    }
    SelectVehicle(services, data, m_selectedIdx, time);
}

// Sets the menu's own record of the selection and leaves moving the hub vehicle to the caller.
// Open and selected index become equal, so back has nothing to restore, and current and previous
// texts become equal, so there is no change to show.
void VehicleSelectMenu::SetSelection(const HubVehicleServices& services, GameVehicleSystem& vehicles,
                                     GameVehicleId id, u32 index) {
    m_openIdx = m_selectedIdx = index;
    if (id.IsValid()) {
        if (const CarConfig* config = vehicles.GetConfig(id)) m_config = *config;
        m_selectedPredefinedVehicle = vehicles.GetConfigName(id);
    }
    m_vehiclePart = nullptr;
    if (index >= NumPresets()) {
        // The configuration copied above supplies the base; for a fixed or built vehicle the
        // display texts are then replaced from its part tree.
        StompConfig(services, index, m_config);
        m_vehiclePart = PartTreeOf(services, index);
    }
    TakeTexts(m_texts, m_config);
    TakeTexts(m_previousTexts, m_config);
}

// Leaves m_openIdx alone, which is what lets back return to the vehicle shown at opening.
void VehicleSelectMenu::SelectVehicle(const HubVehicleServices& services, GameplayData& data, u32 index,
                                      const FrameTimeSample& time) {
    GameVehicleSystem* vehicles = data.m_vehicles;
    if (!tqVerifyMsg(vehicles, "vehicles")) return;
    // The outgoing texts must be taken before m_config and m_selectedIdx change. For a fixed or
    // built vehicle they are read again from the part tree, so they show its present name and
    // loadout.
    CarConfig previous = m_config;
    if (m_selectedIdx >= NumPresets()) StompConfig(services, m_selectedIdx, previous);
    TakeTexts(m_previousTexts, previous);

    const GameVehicleId id = m_vehicle->SelectVehicle(nullptr, services, data, time, index, true);
    m_selectedIdx = index;
    if (id.IsValid()) {
        if (const CarConfig* config = vehicles->GetConfig(id)) m_config = *config;
        m_selectedPredefinedVehicle = vehicles->GetConfigName(id);
    }
    m_vehiclePart = nullptr;
    if (index >= NumPresets()) {
        StompConfig(services, index, m_config);
        m_vehiclePart = PartTreeOf(services, index);
    }
    TakeTexts(m_texts, m_config);
    // Only an idle scanner is started. A scan already under way keeps its phase and time, so quick
    // browsing does not make it jump back.
    if (m_scanState == kScanIdle) m_scanState = kScanStart;
}

// All checks come before the first write, so config is either updated in all four texts or
// untouched. Its other fields are never changed here.
void VehicleSelectMenu::StompConfig(const HubVehicleServices& services, u32 index, CarConfig& config) const {
    if (!tqVerifyMsg(index >= NumPresets(), "vehicleIdx >= m_allVehicles.Size()")) return;
    const VehiclePart* vehicle = PartTreeOf(services, index);
    if (!tqVerifyMsg(vehicle, "chassis")) return;
    const VehiclePartDef* def = vehicle->m_partDef;
    if (!tqVerifyMsg(def, "chassisPartDef")) return;
    config.make = def->m_type.m_first;
    config.model = def->m_type.m_second;
    // The remaining type text goes in brackets after the model: second "B" with rest "C" gives "B
    // (C)".
    if (!def->m_type.m_rest.empty()) {
        config.model.append(" (");
        config.model.append(def->m_type.m_rest.c_str());
        config.model.append(")");
    }
    config.name = vehicle->m_name;
    config.loadout = vehicle->m_loadout;
}

// Searches the presets only, by exact, case-sensitive name. A missing vehicle system or a null
// name ends in the same warning as an unknown name.
void VehicleSelectMenu::SelectPredefined(const HubVehicleServices& services, GameplayData& data,
                                         const FrameTimeSample& time, const char* name) {
    const GameVehicleSystem* vehicles = data.m_vehicles;
    if (vehicles && name) {
        for (u32 i = 0; i < NumPresets(); ++i) {
            const char* configName = vehicles->GetConfigName(m_allVehicles[i]);
            if (configName && std::strcmp(configName, name) == 0) {
                SelectVehicle(services, data, i, time);
                return;
            }
        }
    }
    tqLogWarn("VehicleSelectMenu", "Couldn't find predefined vehicle");
}

// Only requests the opening: the next UpdateState moves to browsing and the one after that reads
// input. The state is replaced whatever it was, so a call before the initial pick bypasses that
// pick.
void VehicleSelectMenu::Activate(bool leagueOnly) {
    m_openIdx = m_selectedIdx;
    m_openedForLeague = leagueOnly;
    m_state = kOpening;
}

// Goes through the full selection, so previous and current texts describe the same vehicle and an
// idle scanner starts again.
const VehiclePart* VehicleSelectMenu::Reselect(const HubVehicleServices& services, GameplayData& data,
                                               const FrameTimeSample& time) {
    SelectVehicle(services, data, m_selectedIdx, time);
    return m_vehiclePart;
}

// UpdateState has no step out of kCustomiseAsked, so the menu waits there until the hub
// acknowledges the request with this call.
void VehicleSelectMenu::ClearCustomise() {
    tqAssertMsg(WaitingForCustomise(), "WaitingForCustomise()");
    m_state = kIdle;
}

// ---- Update --------------------------------------------------------------------

void VehicleSelectMenu::PickInitial(const HubVehicleServices& services, GameplayData& data, u32 index) {
    m_vehicle->m_vehicleIndex = index;
    m_vehicle->SetVehicle(services, data);
    if (data.m_vehicles) SetSelection(services, *data.m_vehicles, m_vehicle->GetGameVehicleId(index), index);
    m_state = kIdle;
}

void VehicleSelectMenu::Browse(const HubVehicleServices& services, GameplayData& data, const FrameTimeSample& time,
                               s32 delta) {
    // Left and right pressed equally often cancel out.
    if (delta == 0) return;
    const rde::vector<u32>& order = m_openedForLeague ? m_leagueOrder : m_vehicleOrder;
    if (order.empty()) {
        tqLogError("VehicleSelectMenu", "No vehicle to browse to");
        return;
    }
    const s32 at = OrderIndexOf(order, m_selectedIdx);
    s32 next;
    if (m_openedForLeague) {
        // The league list may lack the current vehicle, for example a built one; then either
        // direction leads to its first entry. Otherwise the position wraps: in a list of 5, one
        // step right from 4 gives 0.
        next = at >= 0 ? Wrap(at + delta, s32(order.size())) : 0;
    } else {
        if (at < 0) {
            tqLogError("VehicleSelectMenu", "The selected vehicle %u is not in the browsing order", m_selectedIdx);
            return;
        }
        next = Wrap(at + delta, s32(order.size()));
    }
    SelectVehicle(services, data, order[u32(next)], time);
}

void VehicleSelectMenu::UpdateState(const HubVehicleServices& services, GameplayData& data,
                                    const MenuUserInput& input, const FrameTimeSample& time, AudioSystem* audio,
                                    const VehicleSelectMenuData& tuning) {
    const float dt = time.dt;
    switch (m_state) {
        case kNotStarted: {
            const u32 n = NumPresets();
            // No presets yet: stay in kNotStarted and keep the initial names for a later update.
            if (n == 0) break;
            const u32 f = services.fixedVehicles ? services.fixedVehicles->GetNumVehicles() : 0;
            u32 found = 0;
            // A built name takes precedence over a fixed one, and that over a pre-defined one. A
            // name that is given but not found does not fall through to the next kind; it ends at
            // preset 0 below.
            if (!m_initialBuiltVehicle.empty()) {
                if (services.vehicleParts && services.vehicleParts->GetChassis(m_initialBuiltVehicle.c_str(), found))
                    PickInitial(services, data, n + f + found);
            } else if (!m_initialFixedVehicle.empty()) {
                if (services.fixedVehicles && services.fixedVehicles->FindVehicle(m_initialFixedVehicle.c_str(), &found))
                    PickInitial(services, data, n + found);
            } else if (!m_initialPredefinedVehicle.empty() && data.m_vehicles) {
                for (u32 i = 0; i < n; ++i) {
                    const char* name = data.m_vehicles->GetConfigName(m_allVehicles[i]);
                    if (name && m_initialPredefinedVehicle == name) {
                        PickInitial(services, data, i);
                        break;
                    }
                }
            }
            m_initialBuiltVehicle = "";
            m_initialFixedVehicle = "";
            m_initialPredefinedVehicle = "";
            // Still kNotStarted means that no PickInitial call was made above.
            if (m_state == kNotStarted) PickInitial(services, data, 0);
            break;
        }
        case kOpening:
            m_state = kBrowsing;
            m_progress = 0.0f;
            break;
        case kBrowsing: {
            // Input is accepted while the opening still runs. The clamp matters because alpha and
            // lift are computed from this value for as long as the menu stays open. Of several
            // presses in one update only the first in the order ok, cancel, customise, left or
            // right counts.
            m_progress = std::min(1.0f, m_progress + TransitionStep(dt, tuning.openTime));
            if (input.ok.presses) {
                m_state = kConfirming;
                m_progress = 0.0f;
            } else if (input.cancel.presses) {
                // Going back without having changed vehicle skips the selection, so neither the
                // hub vehicle nor the scanner is disturbed.
                if (m_selectedIdx != m_openIdx) SelectVehicle(services, data, m_openIdx, time);
                m_state = kLeaving;
                m_progress = 0.0f;
            } else if (input.customise.presses) {
                m_state = kGoingToCustomise;
                m_progress = 0.0f;
            } else if (input.left.presses || input.right.presses) {
                m_idleTime = 0.0f;
                if (audio) audio->OnEvent("menuVehicleChange");
                Browse(services, data, time, s32(input.right.presses) - s32(input.left.presses));
            }
            break;
        }
        case kConfirming:
        case kLeaving:
        case kGoingToCustomise: {
            const float duration = m_state == kLeaving ? tuning.backCloseTime : tuning.acceptCloseTime;
            m_progress += TransitionStep(dt, duration);
            // Reaching 1 leaves the closing state within the same update, so the fade 1 - progress
            // computed in Update does not go below 0 although progress is not clamped.
            if (m_progress >= 1.0f) m_state = m_state == kGoingToCustomise ? kCustomiseAsked : kIdle;
            break;
        }
        default:
            break;
    }
    // Runs in every state, also while the menu is closed, so that a scan can end after the player
    // has left.
    m_idleTime += dt;
}

// Expects m_scanTime to include this update's dt already. At most one phase change happens per
// call.
void VehicleSelectMenu::UpdateScan(float dt, const VehicleSelectMenuData& tuning) {
    switch (m_scanState) {
        case kScanStart:
            if (m_scanTime > tuning.scanStartTime) {
                // The overshoot carries into the next phase to keep the motion even: with a start
                // time of 1 s, a time of 1.02 s leaves 0.02 s.
                m_scanTime -= tuning.scanStartTime;
                m_scanState = tuning.scanIdleTime < m_idleTime ? kScanFinish : kScanLoop;
            }
            break;
        case kScanLoop: {
            // Without a positive period there is no turn to complete and fmod has no usable
            // divisor, so the loop ends at once.
            if (tuning.scanPeriod <= 0.0f) {
                m_scanTime = 0.0f;
                m_scanState = kScanFinish;
                break;
            }
            const float before = m_scanTime - dt;
            m_scanTime = std::fmod(m_scanTime, tuning.scanPeriod);
            // A time smaller than before means that a turn was completed: with a period of 2 s,
            // 1.95 s plus 0.1 s wraps to 0.05 s. The loop may end only there, because the finish
            // phase starts from the angle at which each turn begins.
            if (before > m_scanTime && tuning.scanIdleTime < m_idleTime) m_scanState = kScanFinish;
            break;
        }
        case kScanFinish:
            if (m_scanTime > tuning.scanFinishTime) m_scanState = kScanIdle;
            break;
        default:
            break;
    }
}

// The state goes first, so a selection made by this update's input is already in the visual. The
// timings are read from the script on every call, so changes there take effect at once.
void VehicleSelectMenu::Update(VehicleSelectMenuVisual& out, Scope& frameScope, const HubVehicleServices& services,
                               GameplayData& data, const MenuUserInput& input, const FrameTimeSample& time,
                               AudioSystem* audio, LuaState* lua) {
    const VehicleSelectMenuData tuning = ReadVehicleSelectMenu(lua, m_tuningList);
    UpdateState(services, data, input, time, audio, tuning);
    if (m_scanState != kScanIdle)
        m_scanTime += time.dt;
    else
        m_scanTime = 0.0f;
    UpdateScan(time.dt, tuning);

    float alpha = 1.0f, lift = 0.0f;
    if (m_state == kOpening || m_state == kBrowsing) {
        const float p = m_progress;
        alpha = p * p * p * p;
        // A smooth rise from -0.3 to 0 with no speed at either end; p = 0.5 gives (0.9 - 0.3) *
        // 0.25 - 0.3 = -0.15. Alpha, as the fourth power, lags behind and is only 0.0625 there.
        lift = (0.90000004f - 0.6f * p) * p * p - 0.3f;
    } else if (m_state == kConfirming || m_state == kLeaving || m_state == kGoingToCustomise) {
        alpha = 1.0f - m_progress;
    }

    out = VehicleSelectMenuVisual();
    out.scanTime = m_scanTime;
    out.scanState = m_scanState;
    // Relies on the order of State: kNotStarted and kIdle must stay below every state that shows
    // the menu.
    out.menuShown = m_state > kIdle;

    // The info panel's mode is 0 for opening and browsing, 3 for closing by accept or customise, 2
    // for closing by back, and 1 for the remaining states.
    u32 mode = 1;
    if (m_state == kOpening || m_state == kBrowsing)
        mode = 0;
    else if (m_state == kConfirming || m_state == kGoingToCustomise)
        mode = 3;
    else if (m_state == kLeaving)
        mode = 2;
    m_info->Update(out.info, frameScope, time, lua, s32(m_selectedIdx), mode, m_progress);

    m_prompt->ExportVisualData(frameScope, out.prompt, 0.0f, lift, alpha, 0.0f);
    m_customisePrompt->ExportVisualData(frameScope, out.customisePrompt, 0.0f, lift, alpha, 0.0f);

    out.current = VisualTexts(frameScope, m_texts);
    out.previous = VisualTexts(frameScope, m_previousTexts);
    // The timings travel with the visual so that the pose is computed from the same numbers that
    // advanced the scan.
    out.scanStartTime = tuning.scanStartTime;
    out.scanPeriod = tuning.scanPeriod;
    out.scanFinishTime = tuning.scanFinishTime;
}

// ---- Render side ---------------------------------------------------------------

void VehicleSelectMenu::UpdateScene(gx::GpuContext& context, const VehicleSelectMenuVisual& visual,
                                    MenuRenderer& menu, gx::ModelGroup& group) {
    m_info->UpdateScene(context, visual.info, menu, group);
    if (visual.menuShown) {
        RMLQuad::UpdateScene(visual.prompt, menu);
        RMLQuad::UpdateScene(visual.customisePrompt, menu);
    }
    tqPROFILE_ZONE("VehicleSelectMenu_UpdateScene");
    const ScannerPose pose = ScannerPoseAt(visual.scanState, visual.scanTime, visual.scanStartTime,
                                           visual.scanPeriod, visual.scanFinishTime);
    const float theta = 2.0f * kScannerPi * pose.turn;
    // Rounding can leave the folded deployment slightly negative, and the root of that would be
    // NaN. A deployment of 0.25 gives 0.5, which is an arm angle of 13.5 of its full 27 degrees
    // and a lens emission of 5.
    const float deploy = std::sqrt(pose.deploy < 0.0f ? 0.0f : pose.deploy);
    // Indexed by ScannerNode: hinge, arm, scanner, lens. The angles are absolute, so nothing
    // accumulates from frame to frame.
    const Mat4 spins[4] = {Mat4RotationY(theta), Mat4RotationX(0.15f * kScannerPi * deploy),
                           Mat4RotationAxis({0.0f, 0.0f, 1.0f}, theta), Mat4RotationAxis({0.0f, 0.0f, 1.0f}, theta)};
    for (u32 i = kHinge; i <= kLens; ++i) {
        const u32 id = m_scannerNodeIds[i];
        // An id of 0 means that the model had no node of that name; the other nodes still move.
        if (!tqVerifyMsg(id, "id")) continue;
        const gx::MdlNode* record = group.NodeInfo(gx::NodeId(id));
        if (!record) continue;
        group.SetNodeLocal(gx::NodeId(id), MulMat4(record->local, spins[i]));
    }
    m_materials.BeginEdit(context);
    // The glow follows the deployment, so the lenses are dark while the scanner is folded.
    for (u32 key = 0; key < kLensKeys; ++key) m_materials.SetEmissive(key, 10.0f * deploy);
    m_materials.EndEdit(context);
}

// Uses the texts copied into the visual, since m_texts may already belong to a newer selection.
void VehicleSelectMenu::RenderMarkup(Scope& scratch, MarkupDrawList& list, const VehicleSelectMenuVisual& visual) {
    m_info->RenderMarkup(scratch, list, visual.current, visual.previous);
}

}  // namespace tavik
