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
#include "tavik/core/ptr.h"
#include "tavik/core/types.h"
#include "tavik/rde/basic_string.h"

namespace tavik {

class Camera;
class GameSystems;
class LuaState;
class LuaTableReference;
class Scope;
class StackedMenu;
struct VehiclePart;

class HubPlatform {
public:
    explicit HubPlatform(Scope& scope);
    HubPlatform(const HubPlatform&) = delete;
    HubPlatform& operator=(const HubPlatform&) = delete;

    void ReloadLuaData(LuaState& lua);

    s32 m_platformNodeId = 0;
    u32 m_luaLoads = 0;
};

class HubVehicle {
public:
    HubVehicle(Scope& scope, HubPlatform& platform, Camera* camera);
    HubVehicle(const HubVehicle&) = delete;
    HubVehicle& operator=(const HubVehicle&) = delete;

    // A fixed or built vehicle's part tree; null for a predefined vehicle.
    VehiclePart* VehiclePartTree() const { return m_partTree; }
    void SetVehicle(VehiclePart* partTree) { m_partTree = partTree; }

    Ptr<HubPlatform> m_platform;
    Camera* m_camera;
    s32 m_vehicleIndex = 0;
    VehiclePart* m_partTree = nullptr;
};

// The vehicle select page's two detail panels (current and previous vehicle).
class VehicleSelectInfo {
public:
    VehicleSelectInfo(Scope& scope, LuaState* lua);
    VehicleSelectInfo(const VehicleSelectInfo&) = delete;
    VehicleSelectInfo& operator=(const VehicleSelectInfo&) = delete;

    Ptr<RMLQuad> m_details[2];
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

    // The page's quads: the two detail panels, the prompt and the customise prompt.
    RMLQuad* Quad(u32 i) const;
    void SelectPredefinedVehicle(const char* name) { m_selectedPredefinedVehicle = name ? name : ""; }
    // The choice the page opens on: a pre-defined, a fixed and a built
    // vehicle name, any of them empty. A pre-defined name becomes the
    // selection; without one the selection stays.
    void SetInitialVehicles(const char* preDefined, const char* fixed, const char* built);

    Ptr<VehicleSelectInfo> m_info;
    Ptr<RMLQuad> m_prompt;
    Ptr<RMLQuad> m_customisePrompt;
    Ptr<HubVehicle> m_vehicle;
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

    Ptr<StackedMenu> m_stackedMenu;
    u32 m_luaLoads = 0;
};

}  // namespace tavik
