#pragma once
// The game mode select page's graphics: the edge-glow hologram material
// ("hologram_menu_unlit_edgeglow") fed the screen background and clouds
// through its resource list "GameMode", and the render step that applies a
// HoloEdgeGlowSetup and queues the page's curved quads. The gamepad layouts
// share the graphics set-up. HoloEdgeGlowSetup is what the hub pages read
// from the scripts for their normal and selected glow.
//
// Threads: InitializeGraphics in the scene's graphics set-up; RenderGraphics
// on the render task, reading only its record and the material key; the Lua
// read on the Lua state's thread.
#include "menu/hub_script_calls.h"
#include "menu/rml_quad.h"
#include "tavik/core/array.h"
#include "tavik/core/bind.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/owner.h"
#include "tavik/core/ptr.h"
#include "tavik/core/types.h"
#include "tavik/gx/gpu_ids.h"

namespace tavik {

class MenuRenderer;
class Scope;
class TextureAsset;
struct MenuRendererQuad;
namespace gx {
class GpuDevice;
class StateGroup;
}  // namespace gx

// The edge-glow look: g_emissive, g_holoFxTint and g_edgeGlow of the shader.
struct HoloEdgeGlowSetup {
    float emissive = 0.0f;
    u32 pad[3] = {};  // holoFxTint is 16-aligned
    TVec4<float> holoFxTint;
    TVec4<float> edgeGlow;
};
static_assert(sizeof(HoloEdgeGlowSetup) == 48);

// One material's quads on the page's band.
struct GameModeSelectQuadGroup {
    u32 materialKey = ~0u;
    ArrayView<const MenuRendererQuad> quads;
};

// The page's frame record.
struct GameModeSelectVisual {
    CurvedMenuSetup setup;
    ArrayView<const GameModeSelectQuadGroup> quadGroups;
    HoloEdgeGlowSetup glow;
    bool visible = false;
};

class GameModeSelectMenu {
public:
    static constexpr u32 kNoMaterial = ~0u;

    // The resource list "GameMode" (background, clouds, no texture) and the
    // edge-glow material over the image, depth tested (>=) without writes.
    // The three textures must be set.
    void InitializeGraphics(Scope& scope, gx::GpuDevice& device, MenuRenderer& menu);
    // Nothing while the record is hidden; else the glow on the page's
    // material and every group's quads on the band. frameTime is not used.
    void RenderGraphics(float frameTime, const GameModeSelectVisual& visual, MenuRenderer& menu) const;

    Ptr<TextureAsset> m_background;
    Ptr<TextureAsset> m_clouds;
    Ptr<TextureAsset> m_image;
    u32 m_materialKey = kNoMaterial;
    OwnId<ResourceListId> m_resourceList;
};

// The hub screens' resource list "GameMode" (background, clouds, no texture)
// into list, and the states over it in scope: depth tested (>=) without
// depth writes. Assigning over a live list is the leak report.
const gx::StateGroup* CreateHoloScreenStates(Scope& scope, gx::GpuDevice& device, TextureId background,
                                             TextureId clouds, OwnId<ResourceListId>& list);
// The same with the third slot filled and shader options set (value and
// mask), for screens that bind a texture of their own there.
const gx::StateGroup* CreateHoloScreenStates(Scope& scope, gx::GpuDevice& device, TextureId background,
                                             TextureId clouds, TextureId third, u32 shaderOptions,
                                             OwnId<ResourceListId>& list);

// HubMenu.<function>(argument) as a glow; all zero for a missing function
// and after a failed call. Every member must be in a returned table.
HoloEdgeGlowSetup LuaCallHoloEdgeGlow(LuaState& state, const LuaTableFunction& function, s32 argument);

}  // namespace tavik

tqREFLECT(tavik::HoloEdgeGlowSetup, "struct tavik::HoloEdgeGlowSetup", tqFIELD(emissive), tqFIELD(holoFxTint),
          tqFIELD(edgeGlow), bind::LuaExposedWithTable());
