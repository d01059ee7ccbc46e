#pragma once
// The hub's vehicle pages: the platform, the vehicle shown on it, the vehicle
// select page with its info panel and the zoom of the vehicle camera (each in
// its own file, included here), and the vehicle editor.
//
// Least form of the editor: what the hub builds, reloads and reads of it.
//
// Threads: construction and the Lua reloads on the Lua thread; the rest in
// the hub's update.
#include "menu/hub_platform.h"
#include "menu/hub_vehicle.h"
#include "menu/rml_quad.h"
#include "menu/rml_quad_2d.h"
#include "menu/vehicle_select_info.h"
#include "menu/vehicle_select_menu.h"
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
    u32 m_luaLoads = 0;
};

}  // namespace tavik
