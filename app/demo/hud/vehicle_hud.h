#pragma once
// A local player's HUDs: the 3D vehicle HUD, one per HUD type (cockpit,
// cockpit in VR, trailing camera), its text laid out by a markup document
// rendered into a texture of its own; and the full-view text layer.
#include "hud/markup_view.h"
#include "tavik/core/owner.h"
#include "tavik/core/types.h"
#include "tavik/gx/gpu_ids.h"
#include "tavik/gx/texture_factory.h"

namespace tavik {

class AssetScope;
class GameSystems;
class LuaState;
class LuaTableReference;
class Scope;
namespace gx {
class GpuDevice;
}

class VehicleHud {
public:
    enum HudType : s32 { COCKPIT = 0, COCKPIT_VR = 1, TRAILING = 2 };

    // padUpgrades: the race's sectors upgrade through pads; plasma: the
    // race has plasma.
    VehicleHud(Scope& scope, s32 hudtype, u32 localPlayer, LuaState* lua, const LuaTableReference* uidata,
               bool padUpgrades, bool plasma)
        : m_hudtype(hudtype), m_localPlayer(localPlayer), m_lua(lua), m_uidata(uidata), m_padUpgrades(padUpgrades),
          m_plasma(plasma) {
        (void)scope;
    }

    s32 m_hudtype;
    u32 m_localPlayer;
    LuaState* m_lua;
    const LuaTableReference* m_uidata;
    bool m_padUpgrades;
    bool m_plasma;

    // --- Precache, markup and graphics initialisation (vehicle_hud_init.cpp) ---
    static constexpr u32 kMarkupSize = 1024;
    static constexpr const char* kDocument = "vehiclehud2.rml";
    static constexpr const char* kMarkupName = "VehicleHudRML";
    static constexpr u32 kRmlTextureFlags = 3;
    // "GetHudConfig": requests the HUD sheet texture; a HUD type outside the
    // configuration's geometry list is logged and keeps no geometry.
    void Precache(GameSystems& systems, AssetScope& assets);
    // The context "VehicleHudRML" in scope and the document.
    void InitializeMarkup(Scope& scope);
    void LoadMarkupDocument();
    // The render texture "VehicleHudRML".
    void InitializeGraphics(gx::GpuDevice& device);
    void DisposeGraphics(gx::GpuDevice& device);
    void DisposeMarkup();

    TextureAsset m_hudSheet;
    bool m_hasGeometry = false;  // m_hudtype indexes the configuration's geometry
    MarkupView m_markup;
    bool m_reloadMarkup = false;
    OwnId<TextureId> m_rmlTexture;
};

// A local player's three vehicle HUDs, by HUD type.
struct VehicleHuds {
    VehicleHud* huds[3] = {};
};

class SimpleVehicleHud {
public:
    // The context "hud" (1280 x 720) in scope with "hud.rml" loaded.
    explicit SimpleVehicleHud(Scope& scope);

    // --- Markup initialisation and disposal (vehicle_hud_init.cpp) ---
    static constexpr u32 kWidth = 1280;
    static constexpr u32 kHeight = 720;
    void DisposeMarkup();

    MarkupView m_markup;
};

}  // namespace tavik
