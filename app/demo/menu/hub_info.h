#pragma once
// The hub's info page: the panel that explains the menu entry the player is
// on. Every entry names one of the page's documents; moving through the
// menu slides the old panel out and the entry's panel in (up into a
// submenu, down on back, sideways between siblings). Only the shown panel
// slides in, so at most two are visible: one leaving, one arriving.
//
// Threads: construction and ReloadLuaData on the Lua thread; LoadTextures
// with the hub's asset requests; the transitions and Update in the hub's
// update (frame memory only); the markup steps in the markup pass; the
// graphics steps on the render side.
#include "gameplay/frame_time_sample.h"
#include "menu/hub_panel.h"
#include "tavik/core/array.h"
#include "tavik/core/types.h"
#include "tavik/gx/gpu_ids.h"
#include "tavik/gx/texture_factory.h"
#include "tavik/rde/basic_string.h"

namespace tavik {

class AssetScope;
class LuaState;
class MarkupDrawList;
class MenuRenderer;
class Scope;
namespace gx {
class GpuDevice;
}

// The info page's frame record.
struct HubInfoVisual {
    CurvedMenuSetup setup;
    ArrayView<HubInfoQuad> quads;
    HoloEdgeGlowSetup selectedGlow;
    HoloEdgeGlowSetup unselectedGlow;
    bool visible = false;
};

class HubInfo {
public:
    static constexpr u32 kItemWidth = 800;
    static constexpr u32 kItemHeight = 500;
    static constexpr u32 kNoMaterial = ~0u;

    // One item per name of HubMenu.GetInfoRMLs(); none without scripts or
    // after a failed call.
    HubInfo(Scope& scope, LuaState* lua);
    HubInfo(const HubInfo&) = delete;
    HubInfo& operator=(const HubInfo&) = delete;

    // The look ("CurvedMenuSetup", "LevelSelectQuad"); every document
    // reloads at the next markup pass.
    void ReloadLuaData(LuaState& lua);
    // The screen background and clouds; both must have loaded before
    // InitializeGraphics.
    void LoadTextures(AssetScope& assets, TextureFactory& textures);
    // Per item its target, "GameMode" list and edge-glow material. Without
    // the textures the page makes nothing.
    void InitializeGraphics(Scope& scope, gx::GpuDevice& device, MenuRenderer& menu);
    // Every target and list given back, their ids 0.
    void ReleaseGraphics(gx::GpuDevice& device);
    void InitializeMarkup(Scope& scope);
    void DisposeMarkup();

    // The first item whose document is name (exact) becomes the shown one;
    // -1 when none matches.
    void Select(const char* name);
    // Into a submenu: the shown panel leaves upwards, name's arrives from below.
    void ShowItemUp(const char* name);
    // Back: the shown panel leaves downwards, name's arrives from above.
    void ShowItemDown(const char* name);
    // To a sibling; towardsLeft when its index is lower: the shown panel
    // leaves to the left and name's arrives from the right, else the other way.
    void ShowItemSideways(const char* name, bool towardsLeft);

    // Every item's slide one step on and a record per visible item.
    void Update(Scope& frameScope, const FrameTimeSample& time, HubInfoVisual& visual);
    // While visible: every record, the shown one with the selected glow.
    void RenderGraphics(const HubInfoVisual& visual, MenuRenderer& menu) const;
    // While visible: every item's document, rendered when it changed.
    void RenderMarkup(Scope& scratch, MarkupDrawList& list, const HubInfoVisual& visual);

    ArrayView<HubInfoItem* const> Items() const { return ArrayView<HubInfoItem* const>(m_items, m_count); }

    HubPanelLook m_look;
    TextureAsset m_background;
    TextureAsset m_clouds;
    ArrayData<rde::string> m_documents;
    u32 m_count = 0;
    HubInfoItem** m_items = nullptr;
    u32* m_materials = nullptr;
    // The array's destructor in the page's scope reports lists never released.
    OwnId<ResourceListId>* m_resourceLists = nullptr;
    s32 m_selected = -1;

private:
    void Show(const char* name, const TVec3<float>& out, const TVec3<float>& in, float outTime, float inTime);
};

}  // namespace tavik
