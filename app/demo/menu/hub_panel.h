#pragma once
// The hub's panels: markup documents on curved, edge-glowing quads that
// slide and fade as the player moves through the hub. A panel item renders
// its document into its own texture only when something changed; its place
// on the curve and its opacity come from its HubAnimation. The procedures
// here are shared by the pages built from items: the look read from the
// scripts, an item's texture and material, one draw record per visible item
// and the drawing of those records.
//
// Threads: construction and the look reload on the Lua thread; the
// animations and draw records in the hub's update (frame memory only); the
// markup steps in the markup pass; graphics set-up, release and drawing on
// the render side.
#include "menu/game_mode_select_menu.h"
#include "menu/hub_info_item.h"
#include "menu/rml_quad.h"
#include "tavik/core/array.h"
#include "tavik/core/bind.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/types.h"
#include "tavik/gx/gpu_ids.h"

namespace tavik {

class LuaState;
class MenuRenderer;
class Scope;
class TextureAsset;
struct FrameTimeSample;
struct MenuRendererQuad;
namespace gx {
class GpuDevice;
}

// How far and how fast panels slide: the up/down offsets go onto y, the
// left/right ones onto x of a resting position; times in seconds.
struct HubInfoAnimation {
    float upOutOffset = 0.0f;
    float upInOffset = 0.0f;
    float downOutOffset = 0.0f;
    float downInOffset = 0.0f;
    float rightOffset = 0.0f;
    float leftOffset = 0.0f;
    float verticalOutTime = 0.0f;
    float horizontalOutTime = 0.0f;
    float verticalInTime = 0.0f;
    float horizontalInTime = 0.0f;
};
static_assert(sizeof(HubInfoAnimation) == 10 * sizeof(float));

// What a panel page reads from the scripts on every reload.
struct HubPanelLook {
    CurvedMenuSetup setup;
    TVec4<float> quad;  // x0, y0, x1, y1 around an item's position
    HoloEdgeGlowSetup selectedGlow;
    HoloEdgeGlowSetup unselectedGlow;
    HubInfoAnimation animation;
};

// An item's developer window "HubInfoItem <document>": its texture.
class ImGuiHubInfoItemWindow final : public ImGuiRMLQuadWindowBase {
public:
    static constexpr int kWindowFlags = 64;  // always auto-resize

    ImGuiHubInfoItemWindow(const char* title, HubInfoItem* item, const OwnId<TextureId>* texture)
        : ImGuiRMLQuadWindowBase(title, "HubInfoItem", "HubMenuInfo details", texture), m_item(item) {}
    ~ImGuiHubInfoItemWindow() override { Unregister(); }
    int GetWindowFlags() const override { return kWindowFlags; }

    HubInfoItem* m_item;
};

// The home page's draw record of one item.
struct HubHomeQuad {
    u32 material = ~0u;
    ArrayView<MenuRendererQuad> quads;  // exactly one
    s32 offset = 0;                     // item index minus the selected index
    float radiusOffset = 0.0f;
};

// The info page's draw record of one item.
struct HubInfoQuad {
    u32 material = ~0u;
    ArrayView<MenuRendererQuad> quads;  // exactly one
    bool selected = false;
    float radiusOffset = 0.0f;
};

namespace hub_panel {

// From HubMenu: the curve (curveFn()), the quad (quadFn(0)), the selected
// and the unselected glow and the animation (each of argument 0); zeros for
// what is missing or fails.
void ReloadLook(LuaState& lua, const char* curveFn, const char* quadFn, HubPanelLook& look);

// The item's "GameMode" list and states, its "HubInfoItemRML" target and its
// edge-glow material; the material id, ~0u when there is none.
u32 InitializeItemGraphics(Scope& scope, gx::GpuDevice& device, MenuRenderer& menu, TextureId background,
                           TextureId clouds, HubInfoItem& item, OwnId<ResourceListId>& list);
// The target and the list given back, their ids 0.
void ReleaseItemGraphics(gx::GpuDevice& device, HubInfoItem& item, OwnId<ResourceListId>& list);
// Both for every item in order, into the per-item materials and lists. The
// set-up makes nothing without both textures: unrequested textures are a
// caller's mistake, and the lists would hold nothing.
void InitializeItemsGraphics(Scope& scope, gx::GpuDevice& device, MenuRenderer& menu, const TextureAsset& background,
                             const TextureAsset& clouds, ArrayView<HubInfoItem* const> items, u32* materials,
                             OwnId<ResourceListId>* lists);
void ReleaseItemsGraphics(gx::GpuDevice& device, ArrayView<HubInfoItem* const> items, u32* materials,
                          OwnId<ResourceListId>* lists);

// Every item's animation one step on; the number still visible.
u32 UpdateAnimations(ArrayView<HubInfoItem* const> items, const FrameTimeSample& time);
// The item's one quad in frame memory at its position plus shift: the look's
// rectangle around it, white with the item's opacity.
ArrayView<MenuRendererQuad> ItemQuad(Scope& frameScope, const HubAnimation& animation, const TVec4<float>& rect,
                                     const TVec3<float>& shift);
// The glow (its emissive scaled) on the material, then its quads on the curve.
void DrawItem(MenuRenderer& menu, u32 material, ArrayView<const MenuRendererQuad> quads, float radiusOffset,
              const CurvedMenuSetup& setup, const HoloEdgeGlowSetup& glow, float emissiveScale);

}  // namespace hub_panel

}  // namespace tavik

tqREFLECT(tavik::HubInfoAnimation, "struct tavik::HubInfoAnimation", tqFIELD(upOutOffset), tqFIELD(upInOffset),
          tqFIELD(downOutOffset), tqFIELD(downInOffset), tqFIELD(rightOffset), tqFIELD(leftOffset),
          tqFIELD(verticalOutTime), tqFIELD(horizontalOutTime), tqFIELD(verticalInTime), tqFIELD(horizontalInTime),
          bind::LuaExposedWithTable());
