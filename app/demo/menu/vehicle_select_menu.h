#pragma once
// The vehicle select: the player flips through every vehicle he can race on
// the hub platform. Indices: [0, N) the preset vehicles (the hub's listed
// game vehicles), [N, N + F) the fixed vehicles, then the built vehicles, as
// the hub vehicle numbers them. The menu keeps the selected vehicle's
// configuration with its display texts, drives the info panel, two prompts
// and a scanner (hinge, arm, lens) that sweeps the vehicle after a change.
// Accept keeps the new vehicle, back restores the one shown at opening,
// customise hands it to the editor.
//
// Threads: construction on the Lua thread; Update and the selection
// operations in the hub's update (they call the scripts and move the hub
// vehicle); UpdateScene on the render side with the frame's visual; the
// panels' markup in the markup pass.
#include "menu/hub_vehicle.h"
#include "menu/rml_quad.h"
#include "menu/vehicle_select_info.h"
#include "render/hologram_material.h"
#include "tavik/core/array.h"
#include "tavik/core/ptr.h"
#include "tavik/core/types.h"
#include "tavik/imgui/imgui_developer_window.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/vector.h"
#include "vehicle/car_config.h"

namespace tavik {

class AudioSystem;
class GameVehicleSystem;
class GameplayData;
class LuaState;
class MenuRenderer;
class Scope;
class VehicleSelectMenu;
struct FrameTimeSample;
struct MenuUserInput;
struct VehiclePart;
namespace gx {
struct CB_Object;
class GpuContext;
class GpuDevice;
class ModelAsset;
class ModelGroup;
class StateGroupWriter;
struct MdlNode;
struct MdlSubmesh;
struct StateGroup;
}  // namespace gx

// The numbers of "GetVehicleSelectMenu", seconds.
struct VehicleSelectMenuData {
    float acceptCloseTime = 0.0f;
    float backCloseTime = 0.0f;
    float openTime = 0.0f;
    float scanStartTime = 0.0f;
    float scanPeriod = 0.0f;
    float scanFinishTime = 0.0f;
    float scanIdleTime = 0.0f;
};
// A list shorter than seven reads 0 for the missing numbers. list holds the
// scripts' numbers, kept by the caller from call to call.
VehicleSelectMenuData ReadVehicleSelectMenu(LuaState* lua, ArrayData<float>& list);

struct VehicleSelectMenuVisual {
    VehicleSelectInfoVisual info;
    RMLQuadVisual prompt;
    RMLQuadVisual customisePrompt;
    float scanTime = 0.0f;
    u32 scanState = 0;
    bool menuShown = false;
    VehicleSelectTexts current;
    VehicleSelectTexts previous;
    float scanStartTime = 0.0f;
    float scanPeriod = 0.0f;
    float scanFinishTime = 0.0f;
};

// The scanner's turn (in turns) and deployment (0..1) for a scan state and
// time; the phases join without a jump in position or turning speed.
struct ScannerPose {
    float turn = 0.0f;
    float deploy = 0.0f;
};
ScannerPose ScannerPoseAt(u32 scanState, float scanTime, float scanStartTime, float scanPeriod,
                          float scanFinishTime);
// 35 f^4 - 84 f^5 + 70 f^6 - 20 f^7: 0 to 1 with its first three
// derivatives 0 at both ends.
float ScannerDeployCurve(float f);

class ImGuiVehicleSelectMenuWindow final : public ImGuiDeveloperWindow {
public:
    explicit ImGuiVehicleSelectMenuWindow(VehicleSelectMenu* menu)
        : ImGuiDeveloperWindow("VehicleSelectMenu"), m_menu(menu) {}
    ~ImGuiVehicleSelectMenuWindow() override { Unregister(); }
    const char* GetCategory(int level) const override;
    int GetWindowFlags() const override { return 0; }
    void Draw() override {}

    VehicleSelectMenu* m_menu;
};

class VehicleSelectMenu {
public:
    enum State : s32 {
        kNotStarted = 0,        // the initial pick is pending
        kIdle = 1,              // closed: the selected vehicle is shown, the menu is not
        kOpening = 2,           // open requested
        kBrowsing = 3,          // open, taking input
        kConfirming = 4,        // closing after accept
        kLeaving = 5,           // closing after back
        kGoingToCustomise = 6,  // closing for the editor
        kCustomiseAsked = 7,    // waiting for the hub to open the editor
    };
    enum ScanState : u32 { kScanIdle = 0, kScanStart = 1, kScanLoop = 2, kScanFinish = 3 };
    static constexpr u32 kQuads = 4;
    static constexpr const char* kFirstVehicle = "default";
    // Preset configuration names with this in them are the league's.
    static constexpr const char* kLeagueSeriesTag = "ost";
    static constexpr u32 kScannerNodes = 9;
    static const char* const kScannerNodeNames[kScannerNodes];
    enum ScannerNode : u32 { kHinge = 0, kArm, kScanner, kLens };

    VehicleSelectMenu(Scope& scope, LuaState* lua, HubVehicle& vehicle);
    VehicleSelectMenu(const VehicleSelectMenu&) = delete;
    VehicleSelectMenu& operator=(const VehicleSelectMenu&) = delete;

    // The page's quads: the two detail panels, the prompt and the customise prompt.
    RMLQuad* Quad(u32 i) const;
    // The hub scene's callbacks: the scanner's node ids, and the hologram
    // materials of its three lens meshes keyed 0 to 2.
    static u8 NodeInitializer(Scope& scope, const gx::ModelAsset* asset, const gx::MdlNode* node,
                              gx::StateGroupWriter* writer, gx::CB_Object* objectConstants, void* page, u32 nodeId);
    static const gx::StateGroup* MeshInitializer(Scope& scope, gx::GpuDevice& device, const gx::ModelAsset* asset,
                                                 const gx::MdlNode* node, const gx::MdlSubmesh* submesh, void* page,
                                                 u32 nodeId, bool rerun);
    // Both material collections, this page's and its info panel's.
    void DisposeGraphics(gx::GpuDevice& device);
    void SelectPredefinedVehicle(const char* name) { m_selectedPredefinedVehicle = name ? name : ""; }
    // The choice the first update picks: a pre-defined, a fixed and a built
    // vehicle name, any of them empty. A pre-defined name is also the
    // launch's until the pick.
    void SetInitialVehicles(const char* preDefined, const char* fixed, const char* built);

    // Once the hub vehicle is ready: the presets are its listed vehicles,
    // and the browsing order is built.
    void OnVehiclesReady(const HubVehicleServices& services, GameVehicleSystem& vehicles);
    void UpdateBuiltVehicleOrder(const HubVehicleServices& services, GameVehicleSystem& vehicles);
    // After the editor or the inventory changed the built vehicles; built is
    // the one to select, or null to keep the selection where it can be.
    void UpdateBuiltSelection(const HubVehicleServices& services, GameplayData& data, const VehiclePart* built,
                              const FrameTimeSample& time);
    // Selection without animation.
    void SetSelection(const HubVehicleServices& services, GameVehicleSystem& vehicles, GameVehicleId id, u32 index);
    // Selection with the panel swing and the scanner.
    void SelectVehicle(const HubVehicleServices& services, GameplayData& data, u32 index, const FrameTimeSample& time);
    // The display texts of a fixed or built vehicle into config; a preset
    // index or a chassis without definition changes nothing.
    void StompConfig(const HubVehicleServices& services, u32 index, CarConfig& config) const;
    // The first preset whose configuration name is name, with animation;
    // none: logged, nothing changes.
    void SelectPredefined(const HubVehicleServices& services, GameplayData& data, const FrameTimeSample& time,
                          const char* name);
    void Activate(bool leagueOnly);
    // The selection again; the fixed or built part tree, or null.
    const VehiclePart* Reselect(const HubVehicleServices& services, GameplayData& data, const FrameTimeSample& time);

    bool WaitingForCustomise() const { return m_state == kCustomiseAsked; }
    void ClearCustomise();
    bool IsOpen() const { return m_state == kBrowsing || m_state == kGoingToCustomise; }
    bool IsShown() const { return m_state == kOpening || m_state == kBrowsing || m_state == kGoingToCustomise; }
    bool IsLeagueOnly() const { return m_openedForLeague; }

    // audio may be null.
    void Update(VehicleSelectMenuVisual& out, Scope& frameScope, const HubVehicleServices& services,
                GameplayData& data, const MenuUserInput& input, const FrameTimeSample& time, AudioSystem* audio,
                LuaState* lua);
    void UpdateScene(gx::GpuContext& context, const VehicleSelectMenuVisual& visual, MenuRenderer& menu,
                     gx::ModelGroup& group);
    // The detail panels' markup from the visual's texts.
    void RenderMarkup(Scope& scratch, MarkupDrawList& list, const VehicleSelectMenuVisual& visual);

    u32 NumPresets() const { return m_allVehicles.Size(); }

    Ptr<VehicleSelectInfo> m_info;
    Ptr<RMLQuad> m_prompt;
    Ptr<RMLQuad> m_customisePrompt;
    Ptr<HubVehicle> m_vehicle;
    u32 m_selectedIdx = 0;
    u32 m_openIdx = 0;  // selected when the menu last opened
    rde::string m_initialPredefinedVehicle;
    rde::string m_initialFixedVehicle;
    rde::string m_initialBuiltVehicle;
    // The selected preset's configuration name; the launch's cars.
    rde::string m_selectedPredefinedVehicle = kFirstVehicle;
    CarConfig m_config;
    ArrayView<GameVehicleId> m_allVehicles;  // the presets
    rde::vector<u32> m_vehicleOrder;
    rde::vector<u32> m_leagueOrder;
    const VehiclePart* m_vehiclePart = nullptr;  // the fixed or built part tree; null for a preset
    rde::string m_texts[4];                      // make, model, name, loadout
    rde::string m_previousTexts[4];
    s32 m_state = kNotStarted;
    bool m_openedForLeague = false;
    float m_progress = 0.0f;
    u32 m_scanState = kScanIdle;
    float m_scanTime = 0.0f;
    ArrayData<float> m_tuningList;  // the scripts' numbers, read every frame
    float m_idleTime = 0.0f;  // since the player last moved between vehicles
    u32 m_scannerNodeIds[kScannerNodes] = {};  // 0: not found
    HologramMaterialCollection m_materials;
    ImGuiVehicleSelectMenuWindow* m_window = nullptr;

private:
    void UpdateState(const HubVehicleServices& services, GameplayData& data, const MenuUserInput& input,
                     const FrameTimeSample& time, AudioSystem* audio, const VehicleSelectMenuData& tuning);
    void PickInitial(const HubVehicleServices& services, GameplayData& data, u32 index);
    void Browse(const HubVehicleServices& services, GameplayData& data, const FrameTimeSample& time, s32 delta);
    void UpdateScan(float dt, const VehicleSelectMenuData& tuning);
    void TakeTexts(rde::string (&out)[4], const CarConfig& config) const;
    // The fixed or built vehicle of an index at or past N; null otherwise.
    const VehiclePart* PartTreeOf(const HubVehicleServices& services, u32 index) const;
};

}  // namespace tavik
