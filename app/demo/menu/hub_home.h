#pragma once
// The hub's panel pages: a row of panel items, each a markup document
// rendered into its own texture only when something changed. A page's
// update callbacks (the best-times board, the leaderboard pages) write their
// item's document just before the item renders.
//
// Least form: documents, reloads, update callbacks, activation, the visible
// record and the items' textures and materials; the panel animation and
// quads come with the home page's own work.
//
// Threads: construction and ReloadLuaData on the Lua thread; LoadTextures
// with the hub's asset requests; Update in the hub's update; the markup
// steps in the markup pass; the graphics steps on the render side.
#include "game/components/user_input.h"
#include "gameplay/frame_time_sample.h"
#include "tavik/core/array.h"
#include "tavik/core/owner.h"
#include "tavik/core/types.h"
#include "tavik/gx/gpu_ids.h"
#include "tavik/gx/texture_factory.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/vector.h"
#include "tavik/ui/markup_context.h"

namespace tavik {

class AssetScope;
class LuaState;
class MarkupDrawList;
class MenuRenderer;
class Scope;
namespace gx {
class GpuDevice;
}

class HubInfoItem {
public:
    HubInfoItem(Scope&, u32 width, u32 height, const char* document)
        : m_rml(document ? document : ""), m_width(width), m_height(height) {}
    HubInfoItem(const HubInfoItem&) = delete;
    HubInfoItem& operator=(const HubInfoItem&) = delete;

    // A context of the item's size in scope, and the document.
    void InitializeMarkup(Scope& scope);
    // When asked: the document loaded afresh and a render due.
    void ReloadDocument();
    // Reloads when asked, then records a render when one is due. An item
    // without texture or context records nothing and keeps the render due.
    void RenderMarkup(Scope& scratch, MarkupDrawList& list);
    void DisposeMarkup();

    MarkupDocument* Document() const { return m_document.Get(); }

    OwnId<TextureId> m_texture;
    MarkupDeferredContext* m_context = nullptr;
    Owner<MarkupDocument> m_document;
    rde::string m_rml;
    u32 m_width;
    u32 m_height;
    bool m_needsRender = false;
    bool m_reloadRequested = false;
};

// An item's markup callback: object is the page that writes the document.
struct UpdateRMLData {
    void* object = nullptr;
    void (*function)(void* object, HubInfoItem& item) = nullptr;
};

struct HubHomeVisual {
    bool visible = false;
    bool shown = false;
};

class HubHome {
public:
    enum State : s32 { kInactive = 0, kActivating = 1, kActive = 2, kChildOpen = 3 };
    static constexpr u32 kNoMaterial = ~0u;

    // One item per document name; updates may be shorter than the names.
    HubHome(Scope& scope, LuaState* lua, u32 width, u32 height, float multiItemOffset, float spacing,
            const char* curveFn, const char* quadFn, ArrayView<const rde::string> names,
            ArrayView<const UpdateRMLData> updates, s32 selectedIdx);
    HubHome(const HubHome&) = delete;
    HubHome& operator=(const HubHome&) = delete;

    // Every document reloads at the next markup pass.
    void ReloadLuaData(LuaState& lua);
    // Requests the screen background and clouds; both must have loaded
    // before InitializeGraphics.
    void LoadTextures(AssetScope& assets, TextureFactory& textures);
    // Per item: the "GameMode" list and states, the "HubInfoItemRML" target
    // of the item's size and its edge-glow material. Without the textures
    // the page makes nothing.
    void InitializeGraphics(Scope& scope, gx::GpuDevice& device, MenuRenderer& menu);
    // Every item's target and list released, their ids back to 0.
    void ReleaseGraphics(gx::GpuDevice& device);
    void InitializeMarkup(Scope& scope);
    void DisposeMarkup();

    void Activate(s32 selectedIdx);
    bool IsActive() const { return m_state != kInactive; }
    // The items named, first unused match per name, become the page's row.
    void SetActiveItems(ArrayView<const rde::string> names);
    void Update(HubHomeVisual& visual, Scope& frameScope, const MenuUserInput& input, const FrameTimeSample& time,
                bool shown);
    // Each item's callback, then its render, while the page is visible.
    void RenderMarkup(Scope& scratch, MarkupDrawList& list, const HubHomeVisual& visual);

    rde::vector<HubInfoItem*> m_items;
    rde::vector<u8> m_active;
    rde::vector<UpdateRMLData> m_updates;
    TextureAsset m_background;
    TextureAsset m_clouds;
    // Per item; the array's destructor in the page's scope reports lists
    // never released.
    OwnId<ResourceListId>* m_resourceLists = nullptr;
    rde::vector<u32> m_materials;
    rde::string m_curveFn;
    rde::string m_quadFn;
    float m_multiItemOffset;
    float m_spacing;
    u32 m_activeCount = 0;
    s32 m_state = kInactive;
    s32 m_selectedIdx;
};

}  // namespace tavik
