#pragma once
// A home page of the hub: a row of panel items on a hologram curve. Left and
// right move the selection, the row scrolls smoothly to keep it in place;
// accept runs the item's action, opens its link in the Steam overlay or
// opens the item's child pages (home pages again), through which up and
// down page while a prompt tells that more exist. Back closes the page. The
// best-times board and the leaderboard pages write their item's document in
// its update callback just before the item renders.
//
// Threads: construction and ReloadLuaData on the Lua thread; LoadTextures
// with the hub's asset requests; Update in the hub's update (frame memory
// only; press callbacks run there); the markup steps in the markup pass; the
// graphics steps on the render side.
#include "gameplay/user_input.h"
#include "gameplay/frame_time_sample.h"
#include "menu/hub_panel.h"
#include "tavik/core/array.h"
#include "tavik/core/owner.h"
#include "tavik/core/types.h"
#include "tavik/gx/gpu_ids.h"
#include "tavik/gx/texture_factory.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/vector.h"

namespace tavik {

class AssetScope;
class LuaState;
class MarkupDrawList;
class MenuRenderer;
class Scope;
namespace gx {
class GpuDevice;
}

// An item's markup callback: object is the page that writes the document.
struct UpdateRMLData {
    void* object = nullptr;
    void (*function)(void* object, HubInfoItem& item) = nullptr;
};

// An item's own action on accept.
struct PressedData {
    void* object = nullptr;
    void (*function)(void* object) = nullptr;
};

// One page's documents; an item's child pages are a list of them.
using HubHomeNames = ArrayView<const rde::string>;
using HubHomeUpdates = ArrayView<const UpdateRMLData>;
using HubHomePresses = ArrayView<const PressedData>;
using HubHomeChildNames = ArrayView<const HubHomeNames>;      // per item: its child pages
using HubHomeChildUpdates = ArrayView<const HubHomeUpdates>;  // per item: its child pages' callbacks

// A page's frame record; its child pages' records hang under it per item.
struct HubHomeVisual {
    CurvedMenuSetup setup;
    ArrayView<HubHomeQuad> quads;
    HoloEdgeGlowSetup selectedGlow;
    HoloEdgeGlowSetup unselectedGlow;
    bool visible = false;
    bool shown = false;
    RMLQuadVisual prompt;
    bool promptShown = false;
    ArrayView<ArrayView<HubHomeVisual>> children;  // per item; empty for items without child pages
};

class HubHome {
public:
    enum State : s32 { kInactive = 0, kActivating = 1, kActive = 2, kChildOpen = 3 };
    static constexpr u32 kNoMaterial = ~0u;
    // Pages farther from the selection are not drawn; the farthest drawn glow at half.
    static constexpr u32 kDrawnDistance = 4;

    // One item per document name. updates and presses may be shorter than
    // the names; links, childRMLs and childUpdates, when not empty, hold one
    // entry per name (childUpdates' pages may be shorter than childRMLs').
    // Child pages are made in scope with no presses, links or children of
    // their own and selection 0; the layer prompt when some item has more
    // than one.
    HubHome(Scope& scope, LuaState* lua, u32 width, u32 height, float multiItemOffset, float spacing,
            const char* curveFn, const char* quadFn, HubHomeNames names, HubHomeUpdates updates,
            HubHomePresses presses, HubHomeNames links, ArrayView<const HubHomeChildNames> childRMLs,
            ArrayView<const HubHomeChildUpdates> childUpdates, s32 selectedIdx);
    HubHome(const HubHome&) = delete;
    HubHome& operator=(const HubHome&) = delete;

    // The look and HubMenu.HubHomeAnimationRate(0), which must be positive;
    // every document reloads at the next markup pass; the same for the child
    // pages and the prompt.
    void ReloadLuaData(LuaState& lua);
    // Requests the screen background and clouds, here and in the child
    // pages; both must have loaded before InitializeGraphics.
    void LoadTextures(AssetScope& assets, TextureFactory& textures);
    // Per item: the "GameMode" list and states, the "HubInfoItemRML" target
    // of the item's size and its edge-glow material; then the child pages
    // and the prompt. Without the textures the page makes nothing.
    void InitializeGraphics(Scope& scope, gx::GpuDevice& device, MenuRenderer& menu);
    // Every item's target and list released, their ids back to 0; the child
    // pages' and the prompt's too.
    void ReleaseGraphics(gx::GpuDevice& device);
    void InitializeMarkup(Scope& scope);
    void DisposeMarkup();

    // Input is taken from the next update on.
    void Activate(s32 selectedIdx);
    bool IsActive() const { return m_state != kInactive; }
    // After the page closed itself.
    void ResetSelection();
    // The active items slide out, the named ones become the row and slide in.
    void SlideUp(HubHomeNames names);
    void SlideDown(HubHomeNames names);
    void SlideSideways(HubHomeNames names, bool towardsLeft);
    // The items named, first unused match per name, become the page's row.
    void SetActiveItems(HubHomeNames names);
    // Child pages first, then this page's input, scroll and record.
    void Update(HubHomeVisual& visual, Scope& frameScope, const MenuUserInput& input, const FrameTimeSample& time,
                bool shown);
    // Each item's callback, then its render, while the page is visible; then
    // the child pages and the prompt.
    void RenderMarkup(Scope& scratch, MarkupDrawList& list, const HubHomeVisual& visual);
    // While visible and shown: the items near the selection, the child pages
    // and the prompt.
    void RenderGraphics(const HubHomeVisual& visual, MenuRenderer& menu) const;

    HubHomeNames Names() const { return HubHomeNames(m_names.data(), u32(m_names.size())); }
    ArrayView<HubInfoItem* const> Items() const { return ArrayView<HubInfoItem* const>(m_items.data(), m_numRMLs); }

    HubPanelLook m_look;
    float m_animationRate = 0.0f;
    TextureAsset m_background;
    TextureAsset m_clouds;
    rde::vector<rde::string> m_names;
    u32 m_numRMLs = 0;
    RMLQuad* m_layerPrompt = nullptr;
    rde::vector<UpdateRMLData> m_updates;
    rde::vector<PressedData> m_presses;
    float m_multiItemOffset;
    float m_spacing;
    rde::string m_curveFn;
    rde::string m_quadFn;
    // Per item.
    rde::vector<HubInfoItem*> m_items;
    rde::vector<rde::string> m_links;
    rde::vector<ArrayView<HubHome* const>> m_children;
    rde::vector<u32> m_materials;
    // The array's destructor in the page's scope reports lists never released.
    OwnId<ResourceListId>* m_resourceLists = nullptr;
    rde::vector<u8> m_active;
    u32 m_activeCount = 0;
    s32 m_state = kInactive;
    s32 m_childPage = 0;
    s32 m_selectedIdx;
    float m_selectionPos;

private:
    void Slide(HubHomeNames names, const TVec3<float>& out, const TVec3<float>& in, float outTime, float inTime);
    TVec3<float> RestingPosition(u32 k, u32 n) const;
    void Accept();
    void UpdateChildPages(const MenuUserInput& input);
    // The selected item's index, or null with the report when outside the items.
    bool SelectedItem(u32& item) const;
};

}  // namespace tavik
