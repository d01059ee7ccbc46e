#pragma once
// The hub's vehicle pages: the platform, the vehicle shown on it, the vehicle
// select page with its info panel, the zoom of the vehicle camera and the
// vehicle editor.
//
// Least forms: what the hub builds, reloads and reads of them; a predefined
// vehicle is current from the start, so a race can launch. Their models,
// steps and markup come with the pages' own work.
//
// Threads: construction and the Lua reloads on the Lua thread; the rest in
// the hub's update.
#include "menu/rml_quad.h"
#include "menu/rml_quad_2d.h"
#include "render/hologram_material.h"
#include "tavik/core/math/mat4.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/ptr.h"
#include "tavik/core/types.h"
#include "tavik/rde/basic_string.h"

namespace tavik {

class AssetScope;
class Camera;
class GameSystems;
class LuaState;
class LuaTableReference;
class MenuRenderer;
class ModelFactory;
class Scope;
class StackedMenu;
struct MenuConfig;
struct VehiclePart;
namespace gx {
struct CB_Object;
class GpuDevice;
class ModelAsset;
class ModelList;
class StateGroupWriter;
struct MdlNode;
struct MdlSubmesh;
struct StateGroup;
}  // namespace gx

class HubPlatform {
public:
    static constexpr u32 kModels = 4;
    static constexpr const char* kPlatformNode = "pit_changer";

    explicit HubPlatform(Scope& scope);
    HubPlatform(const HubPlatform&) = delete;
    HubPlatform& operator=(const HubPlatform&) = delete;

    void ReloadLuaData(LuaState& lua);
    // The pit changer, its two branded variants and the advert, in that
    // order; a name the configuration leaves empty loads nothing.
    void LoadModels(const MenuConfig& config, ModelFactory& models, AssetScope& assets);
    // Adds the loaded models to the list and keeps the ids of all but the first.
    void AddModels(gx::ModelList& list);
    // Node visitor: the "pit_changer" node's place and id.
    static u8 FindPlatformNode(Scope& scope, const gx::ModelAsset* asset, const gx::MdlNode* node,
                               gx::StateGroupWriter* writer, gx::CB_Object* objectConstants, void* platform,
                               u32 nodeId);

    const gx::ModelAsset* m_models[kModels] = {};
    u32 m_modelIds[kModels - 1] = {};
    TVec4<float> m_restPosition{0.0f, 0.0f, 0.0f, 0.0f};
    Mat4 m_restTransform = Mat4Identity();
    Mat4 m_transform = Mat4Identity();
    s32 m_platformNodeId = 0;
    u32 m_luaLoads = 0;
};

class HubVehicle {
public:
    HubVehicle(Scope& scope, HubPlatform& platform, Camera* camera);
    HubVehicle(const HubVehicle&) = delete;
    HubVehicle& operator=(const HubVehicle&) = delete;

    static constexpr const char* kSpawnNode = "start_spawn_1";

    // A fixed or built vehicle's part tree; null for a predefined vehicle.
    VehiclePart* VehiclePartTree() const { return m_partTree; }
    void SetVehicle(VehiclePart* partTree) { m_partTree = partTree; }
    // Node visitor: the "start_spawn_1" node's place.
    static u8 FindSpawnNode(Scope& scope, const gx::ModelAsset* asset, const gx::MdlNode* node,
                            gx::StateGroupWriter* writer, gx::CB_Object* objectConstants, void* vehicle, u32 nodeId);

    Ptr<HubPlatform> m_platform;
    Camera* m_camera;
    Mat4 m_spawnTransform = Mat4Identity();
    s32 m_vehicleIndex = 0;
    VehiclePart* m_partTree = nullptr;
};

// The vehicle select page's hologram model and its two detail panels
// (current and previous vehicle).
class VehicleSelectInfo {
public:
    static constexpr u32 kNodes = 35;
    static const char* const kNodeNames[kNodes];

    VehicleSelectInfo(Scope& scope, LuaState* lua);
    VehicleSelectInfo(const VehicleSelectInfo&) = delete;
    VehicleSelectInfo& operator=(const VehicleSelectInfo&) = delete;

    // The model's callbacks: node ids by row, and the hologram materials of
    // the two background screens keyed by their rows.
    static u8 NodeInitializer(Scope& scope, const gx::ModelAsset* asset, const gx::MdlNode* node,
                              gx::StateGroupWriter* writer, gx::CB_Object* objectConstants, void* info, u32 nodeId);
    static const gx::StateGroup* MeshInitializer(Scope& scope, gx::GpuDevice& device, const gx::ModelAsset* asset,
                                                 const gx::MdlNode* node, const gx::MdlSubmesh* submesh, void* info,
                                                 u32 nodeId, bool rerun);

    Ptr<RMLQuad> m_details[2];
    u32 m_nodeIds[kNodes] = {};  // 0: not found
    HologramMaterialCollection m_materials;
    s32 m_modelIndex = -1;
    const gx::ModelAsset* m_model = nullptr;
};

class VehicleSelectMenu {
public:
    enum State : s32 {
        kNotStarted = 0,
        kIdle = 1,
        kOpening = 2,
        kBrowsing = 3,
        kConfirming = 4,
        kLeaving = 5,
        kGoingToCustomise = 6,
        kCustomiseAsked = 7,
    };
    static constexpr u32 kQuads = 4;
    static constexpr const char* kFirstVehicle = "default";

    VehicleSelectMenu(Scope& scope, LuaState* lua, HubVehicle& vehicle);
    VehicleSelectMenu(const VehicleSelectMenu&) = delete;
    VehicleSelectMenu& operator=(const VehicleSelectMenu&) = delete;

    static constexpr u32 kScannerNodes = 9;
    static const char* const kScannerNodeNames[kScannerNodes];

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
    // The choice the page opens on: a pre-defined, a fixed and a built
    // vehicle name, any of them empty. A pre-defined name becomes the
    // selection; without one the selection stays.
    void SetInitialVehicles(const char* preDefined, const char* fixed, const char* built);

    Ptr<VehicleSelectInfo> m_info;
    Ptr<RMLQuad> m_prompt;
    Ptr<RMLQuad> m_customisePrompt;
    Ptr<HubVehicle> m_vehicle;
    u32 m_scannerNodeIds[kScannerNodes] = {};  // 0: not found
    HologramMaterialCollection m_materials;
    rde::string m_selectedPredefinedVehicle = kFirstVehicle;  // the launch drives it
    rde::string m_initialFixedVehicle;
    rde::string m_initialBuiltVehicle;
    s32 m_state = kNotStarted;
    bool m_openedForLeague = false;
};

// The zoom of the vehicle camera.
struct HubZoom {
    float dollyDistance = 2.0f;
    float zoomFov = 25.0f;
    float zoomHalfLife = 0.5f;  // seconds
    float zoomInTarget = 0.0f;
    float dollyInTarget = 0.0f;
    float zoomIn = 0.0f;
    float dollyIn = 0.0f;

    // "HubZoomData" {a, b, c}: the lens, half of b as the half-life, the dolly.
    void ReloadLuaData(LuaState& lua, const LuaTableReference& hub);
};

class VehicleEditorMenu {
public:
    static constexpr const char* kDocument = "vehicleeditormenu.rml";

    VehicleEditorMenu(Scope& scope, GameSystems* systems, LuaState* lua);
    VehicleEditorMenu(const VehicleEditorMenu&) = delete;
    VehicleEditorMenu& operator=(const VehicleEditorMenu&) = delete;

    void ReloadLuaData(LuaState& lua);
    // Its stacked menu's quad and its panels' quads reload their documents.
    void ReloadMarkup();
    bool IsActive() const;
    void Activate(const char* title, VehiclePart* parts);

    // Each quad's target and material, document, and both releases, in the
    // order: stacked menu, vehicle details, close prompt, message popup.
    void InitializeGraphics(Scope& scope, gx::GpuDevice& device, MenuRenderer& menu);
    void InitializeMarkup(Scope& scope);
    void DisposeMarkup();
    void ReleaseGraphics(gx::GpuDevice& device);

    Ptr<StackedMenu> m_stackedMenu;
    Ptr<RMLQuad> m_vehicleDetails;
    Ptr<RMLQuad> m_closePrompt;
    Ptr<RMLQuad2D> m_messagePopup;
    rde::string m_title;
    VehiclePart* m_parts = nullptr;
    u32 m_luaLoads = 0;
};

}  // namespace tavik
