#include "menu/vehicle_editor_part_grid.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "render/menu_renderer.h"
#include "render/render_time.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/asset_name.h"
#include "tavik/core/assert.h"
#include "tavik/core/hash.h"
#include "tavik/core/profile.h"
#include "tavik/core/string.h"
#include "tavik/gx/model_asset.h"
#include "tavik/gx/model_group.h"
#include "tavik/rendering/streaming_model_pool.h"
#include "tavik/ui/markup_document.h"
#include "vehicle/vehicle_parts.h"

namespace tavik {

namespace {

constexpr float kPi = 3.14159265358979323846f;

// The panels of the grid: document, band, rectangle, size.
struct PartGridQuadDef {
    const char* document;
    const char* setup;
    const char* quad;
    u32 width;
    u32 height;
};
constexpr PartGridQuadDef kDetailsQuad = {VehicleEditorPartDetails::kDocument, "CurvedVehicleEditorPartDetailsSetup",
                                          "VehicleEditorPartDetailsQuad", 700, 300};
constexpr PartGridQuadDef kPromptsQuad = {"VehicleEditorPartPrompts.rml", "CurvedVehicleEditorPartPromptsSetup",
                                          "VehicleEditorPartPrompts", 250, 160};
constexpr PartGridQuadDef kLookZoomQuad = {"VehicleEditorLookZoomPrompt.rml",
                                           "CurvedVehicleEditorLookZoomPromptSetup", "VehicleEditorLookZoomPrompt",
                                           500, 80};
constexpr PartGridQuadDef kWarningQuad = {"VehicleEditorPartWarning.rml", "CurvedVehicleEditorPartWarningSetup",
                                          "VehicleEditorPartWarning", 512, 128};

RMLQuad* NewQuad(Scope& scope, const PartGridQuadDef& def) {
    return scope.New<RMLQuad>(scope, def.document, def.setup, def.quad, def.width, def.height);
}

const char* EnglishName(const PartGridItem& item) {
    return item.def && item.def->m_nameEnglish ? item.def->m_nameEnglish : "";
}

// Byte order of unsigned characters, as strcmp compares.
bool NameBefore(const PartGridItem& a, const PartGridItem& b) { return std::strcmp(EnglishName(a), EnglishName(b)) < 0; }

// Where an arrow takes the selection d among n items; -1 for no arrow.
s32 NavigationTarget(const MenuUserInput& input, s32 d, s32 n) {
    const s32 cols = s32(GridQuads::kColumns);
    const s32 cells = s32(GridQuads::kCells);
    if (input.left.presses) return d % cols != 0 ? d - 1 : std::min(d + cols - 1, n - 1);
    if (input.right.presses) return d % cols == cols - 1 || d == n - 1 ? d - d % cols : d + 1;
    if (input.down.presses) {
        const s32 e = (d + cols) % cells;
        return e >= n ? e % cols : e;
    }
    if (input.up.presses) {
        const s32 e = (d + cells - cols) % cells;
        return e >= n ? e % cols + ((n - 1) / cols) * cols : e;
    }
    return -1;
}

void FormatId(char (&out)[VehicleEditorPartGrid::kIdMax], const char* format, u32 n) {
    std::snprintf(out, sizeof out, format, n);
}

// Reload when asked, bind, write, render on a reload or a change.
template <class Write>
void RefreshQuad(RMLQuad& quad, MarkupCache& cache, Scope& scratch, MarkupDrawList& list, Write&& write) {
    const bool reloaded = quad.ReloadRML();
    cache.Bind(quad.m_document.Get());
    write(cache);
    if (reloaded || cache.m_dirty) {
        cache.m_dirty = false;
        quad.m_needsRender = true;
        quad.RenderMarkup(scratch, list);
    }
}

// The node of the model that carries the largest sphere; node 0 on ties.
u32 LargestSphereNode(const gx::ModelGroup& group, gx::ModelId model, TVec4<float>& sphere) {
    const u32 count = group.NodeCount(model);
    u32 best = 0;
    sphere = TVec4<float>(0.0f, 0.0f, 0.0f, 0.0f);
    for (u32 n = 0; n < count; ++n) {
        const gx::MdlNode* node = group.NodeInfo(group.NodeAt(model, n));
        if (!node) continue;
        if (n == 0 || node->bsphere.w > sphere.w) {
            sphere = node->bsphere;
            best = n;
        }
    }
    return best;
}

// first, then second (row vectors: first * second).
Mat4 Then(const Mat4& first, const Mat4& second) { return MulMat4(second, first); }

Mat4 TranslateScale(const TVec4<float>& sphere, float scale) {
    return Then(Mat4Translation(TVec3<float>(-sphere.x, -sphere.y, -sphere.z)),
                Mat4Scale(TVec3<float>(scale, scale, scale)));
}

}  // namespace

// ---- Part details ------------------------------------------------------------------

VehicleEditorPartDetails::VehicleEditorPartDetails(Scope& scope) : m_quad(NewQuad(scope, kDetailsQuad)) {}

void VehicleEditorPartDetails::RenderMarkup(Scope& scratch, MarkupDrawList& list, const PartGridVisual& visual) {
    if (!visual.detailsVisible) return;
    tqPROFILE_ZONE("VehicleEditorPartDetails_RenderMarkup");
    RefreshQuad(*m_quad, m_cache, scratch, list,
                [&](MarkupCache& cache) { cache.SetText("item_description", visual.description); });
}

// ---- Part grid ---------------------------------------------------------------------

VehicleEditorPartGrid::VehicleEditorPartGrid(Scope& scope)
    : m_details(scope.New<VehicleEditorPartDetails>(scope)),
      m_gridQuads(scope.New<GridQuads>(scope)),
      m_prompts(NewQuad(scope, kPromptsQuad)),
      m_lookZoom(NewQuad(scope, kLookZoomQuad)),
      m_warning(NewQuad(scope, kWarningQuad)) {}

void VehicleEditorPartGrid::SetParts(const rde::vector<SparePart>& spares, const rde::vector<FittedPart>& installed,
                                     const rde::vector<FittedPart>& used, const char* sort) {
    m_count = 0;
    auto add = [this](const VehiclePartDef* def, const rde::string& name, bool hasSpare) {
        if (m_count >= kMaxItems) return;
        PartGridItem& item = m_items[m_count++];
        item.def = def;
        item.name = name;
        item.hasSpare = hasSpare;
    };
    for (const FittedPart& part : installed) add(part.m_partDef, part.m_acquired, true);
    for (const SparePart& part : spares) add(part.m_partDef, part.m_acquired, true);
    for (const FittedPart& part : used) add(part.m_partDef, part.m_acquired, false);

    const char* order = sort ? sort : "";
    if (!std::strcmp(order, "A-Z") || !std::strcmp(order, "Old-New"))
        std::sort(m_items, m_items + m_count, NameBefore);
    else if (!std::strcmp(order, "Z-A") || !std::strcmp(order, "New-Old"))
        std::sort(m_items, m_items + m_count, [](const PartGridItem& a, const PartGridItem& b) { return NameBefore(b, a); });

    m_details->m_visible = true;
    m_active = true;
    m_changed = true;
    m_selected = m_count > 0 ? 0 : -1;
    m_scroll = 0.0f;
}

float VehicleEditorPartGrid::ScrollTarget(u32 count, s32 selected) {
    const s32 rows = s32(count / kColumns);
    if (rows < 3 || selected < 0) return 0.0f;
    const s32 r = selected / s32(kColumns);
    return r < 2 ? 0.0f : float(std::min(r - 2, rows - 2));
}

PartGridSelection VehicleEditorPartGrid::Update(Scope& frameScope, MenuUserInput& input, const FrameTimeSample& time,
                                                LuaState* lua, const VehiclePart* vehicle, PartGridVisual& visual,
                                                bool modal, const char* filter, const char* sort) {
    PartGridSelection result;
    visual.active = m_active;
    if (!m_active) return result;
    if (!modal && input.cancel.presses) {
        input.cancel.presses = 0;
        m_active = false;
        visual.active = false;
        return result;
    }
    if (!modal && m_count > 0) {
        const s32 target = NavigationTarget(input, m_selected, s32(m_count));
        if (target >= 0 && target < s32(m_count)) m_selected = target;
    }

    visual.selected = m_selected;
    visual.count = m_count;
    for (u32 i = 0; i < m_count; ++i) {
        const PartGridItem& item = m_items[i];
        visual.names[i] = EnglishName(item);
        visual.modelNames[i] = item.def && item.def->m_modelAsset ? item.def->m_modelAsset : "";
        visual.hasSpare[i] = item.hasSpare;
        const u32 id = item.def ? item.def->m_itemDefId : 0;
        visual.fitted[i] = vehicle && item.def &&
                           ((vehicle->m_partDef && vehicle->m_partDef->m_itemDefId == id) || vehicle->ContainsPartDef(id));
    }
    visual.modal = modal;
    visual.changed = m_changed;
    m_changed = false;
    visual.filter = ScopeStrDup(frameScope, filter);
    visual.sort = ScopeStrDup(frameScope, sort);

    const float k = std::min(10.0f * time.dt, 1.0f);
    m_scroll = (1.0f - k) * m_scroll + k * ScrollTarget(m_count, m_selected);
    visual.scroll = m_scroll;

    if (m_count > 0) {
        if (lua) m_gridQuads->Update(frameScope, time, *lua, m_selected, 0.0f, 2.0f * m_scroll, visual.grid);
        visual.detailsVisible = m_details->m_visible;
        if (visual.detailsVisible) {
            const VehiclePartDef* def = m_selected >= 0 ? m_items[m_selected].def : nullptr;
            visual.description = def && def->m_descriptionEnglish ? def->m_descriptionEnglish : "";
            m_details->m_quad->ExportVisualData(frameScope, visual.detailsQuad, 0.0f, 0.0f, 1.0f, 0.0f);
        }
        if (modal) return result;
    } else {
        if (modal) return result;
        m_warning->ExportVisualData(frameScope, visual.warningQuad, 0.0f, 0.0f, 1.0f, 0.0f);
    }
    m_prompts->ExportVisualData(frameScope, visual.promptsQuad, 0.0f, 0.0f, 1.0f, 0.0f);
    m_lookZoom->ExportVisualData(frameScope, visual.lookZoomQuad, 0.0f, 0.0f, 1.0f, 0.0f);

    if (m_selected < 0 || u32(m_selected) >= m_count) return result;
    const PartGridItem& item = m_items[m_selected];
    if (input.ok.presses) {
        input.ok.presses = 0;
        result.action = PartGridSelection::Install;
        result.def = item.def;
        result.hasSpare = item.hasSpare;
    } else if (input.uninstall.presses) {
        input.uninstall.presses = 0;
        result.action = PartGridSelection::Uninstall;
        result.def = item.def;
    }
    return result;
}

// ---- Set-up --------------------------------------------------------------------------

void VehicleEditorPartGrid::InitializeLua(LuaState& lua) {
    m_details->m_quad->InitializeLua(lua);
    m_prompts->InitializeLua(lua);
    m_lookZoom->InitializeLua(lua);
    m_warning->InitializeLua(lua);
}

void VehicleEditorPartGrid::LoadTextures(AssetScope& assets, TextureFactory& textures) {
    m_gridQuads->LoadTextures(assets, textures);
}

void VehicleEditorPartGrid::InitializeGraphics(Scope& scope, gx::GpuDevice& device, MenuRenderer& menu) {
    m_gridQuads->InitializeGraphics(scope, device, menu);
    m_details->m_quad->InitializeGraphics(scope, device, menu);
    m_prompts->InitializeGraphics(scope, device, menu);
    m_lookZoom->InitializeGraphics(scope, device, menu);
    m_warning->InitializeGraphics(scope, device, menu);
}

void VehicleEditorPartGrid::InitializeMarkup(Scope& scope) {
    m_gridQuads->InitializeMarkup(scope);
    m_details->m_quad->InitializeMarkup(scope);
    m_prompts->InitializeMarkup(scope);
    m_lookZoom->InitializeMarkup(scope);
    m_warning->InitializeMarkup(scope);
}

void VehicleEditorPartGrid::ReloadMarkup() {
    m_gridQuads->m_reload = true;
    m_details->m_quad->m_reloadRequested = true;
    m_prompts->m_reloadRequested = true;
    m_lookZoom->m_reloadRequested = true;
    m_warning->m_reloadRequested = true;
}

void VehicleEditorPartGrid::DisposeMarkup() {
    m_gridQuads->DisposeMarkup();
    m_details->m_quad->DisposeMarkup();
    m_prompts->DisposeMarkup();
    m_lookZoom->DisposeMarkup();
    m_warning->DisposeMarkup();
    // The caches must not keep the documents that went.
    m_gridCache.Bind(nullptr);
    m_warningCache.Bind(nullptr);
    m_promptsCache.Bind(nullptr);
    m_details->m_cache.Bind(nullptr);
}

void VehicleEditorPartGrid::ReleaseGraphics(gx::GpuDevice& device) {
    m_gridQuads->ReleaseGraphics(device);
    m_details->m_quad->DisposeGraphics(device);
    m_prompts->DisposeGraphics(device);
    m_lookZoom->DisposeGraphics(device);
    m_warning->DisposeGraphics(device);
}

// ---- Markup ------------------------------------------------------------------------

void VehicleEditorPartGrid::RenderMarkup(Scope& scratch, MarkupDrawList& list, const PartGridVisual& visual) {
    if (!visual.active) return;
    tqPROFILE_ZONE("VehicleEditorPartGrid_RenderMarkup");
    GridQuads& grid = *m_gridQuads;
    const bool reloaded = grid.ReloadMarkup();
    MarkupDocument* doc = grid.m_document.Get();
    m_gridCache.Bind(doc);
    const u32 count = std::min(visual.count, kMaxItems);
    char id[kIdMax];
    if (doc && (visual.changed || reloaded)) {
        FormatId(id, "item%d", kMaxItems);
        if (!MarkupDocument::GetElementById(doc, id)) {
            // Rows 2 to 14 are copies of row 1 with the cell number replaced.
            char from[kIdMax], to[kIdMax];
            for (u32 n = kColumns + 1; n <= kMaxItems; ++n) {
                const u32 k = (n - 1) % kColumns + 1;
                FormatId(id, "item%d", k);
                MarkupElement* source = MarkupDocument::GetElementById(doc, id);
                if (!source) continue;
                FormatId(id, "item%d", n);
                MarkupElement* clone = source->CloneWithId(id);
                if (!clone) continue;
                FormatId(from, "%d", k);
                FormatId(to, "%d", n);
                const std::string inner = clone->GetInnerRML();
                clone->SetInnerRML(StringReplaceAll(inner.c_str(), from, to).c_str());
            }
        }
        for (u32 i = 1; i <= kMaxItems; ++i) {
            FormatId(id, "item%d", i);
            if (MarkupElement* cell = MarkupDocument::GetElementById(doc, id))
                m_gridCache.SetElementVisible(cell, i <= count);
            if (i > count) continue;
            FormatId(id, "item_label%d", i);
            m_gridCache.SetText(id, visual.names[i - 1] ? visual.names[i - 1] : "");
        }
    }
    for (u32 i = 1; doc && i <= count; ++i) {
        FormatId(id, "fitted_image%d", i);
        if (MarkupElement* e = MarkupDocument::GetElementById(doc, id))
            m_gridCache.SetElementVisible(e, visual.fitted[i - 1]);
        FormatId(id, "used_image%d", i);
        if (MarkupElement* e = MarkupDocument::GetElementById(doc, id))
            m_gridCache.SetElementVisible(e, !visual.hasSpare[i - 1]);
    }
    if (reloaded || visual.changed || m_gridCache.m_dirty) {
        m_gridCache.m_dirty = false;
        grid.m_dirty = true;
        grid.RenderMarkup(scratch, list);
    }

    m_details->RenderMarkup(scratch, list, visual);
    m_lookZoom->RenderMarkup(scratch, list);
    RefreshQuad(*m_warning, m_warningCache, scratch, list, [&](MarkupCache& cache) {
        cache.SetTextf("message", kNoPartsMessage, visual.filter ? visual.filter : "");
    });
    RefreshQuad(*m_prompts, m_promptsCache, scratch, list, [&](MarkupCache& cache) {
        cache.SetTextf("FilterLabel", "%s", visual.filter ? visual.filter : "");
        cache.SetTextf("SortLabel", "%s", visual.sort ? visual.sort : "");
    });
}

// ---- Scene ---------------------------------------------------------------------------

Mat4 VehicleEditorPartGrid::GridModelWorld(const TVec4<float>& sphere, u32 item, float scroll) {
    const float s = sphere.w > 0.0f ? 0.8f / sphere.w : 1.0f;
    const float column = float(item % kColumns);
    const float h = float(item / kColumns) - scroll;
    Mat4 m = Then(TranslateScale(sphere, s), Mat4RotationY(0.3f));
    m = Then(m, Mat4Translation(TVec3<float>(0.0f, 6.6f - 2.0f * (h - 1.0f), 10.0f - 0.75f * h)));
    return Then(m, Mat4RotationY((-165.0f - (column - 2.0f) * 14.0f) * kPi / 180.0f));
}

Mat4 VehicleEditorPartGrid::DetailModelWorld(const TVec4<float>& sphere, float seconds) {
    const float e = std::max(std::max(sphere.x, sphere.y), sphere.z) + sphere.w;
    float u = 1.0f;
    if (e > 0.0f)
        u = 1.2f / e;
    else
        tqAssertMsg(false, "0");
    const Mat4 m = Then(TranslateScale(sphere, u), Mat4RotationY(seconds));
    return Then(m, Mat4Translation(TVec3<float>(-8.0f, 5.0f, 0.5f)));
}

void VehicleEditorPartGrid::PositionGridModel(gx::ModelGroup& group, u32 modelId, u32 item, float scroll) {
    const gx::ModelId model(modelId);
    if (group.NodeCount(model) == 0) return;
    TVec4<float> sphere;
    LargestSphereNode(group, model, sphere);
    group.SetVisible(model, true);
    group.ApplyNodeWorld(group.NodeAt(model, 0), GridModelWorld(sphere, item, scroll), true);
}

void VehicleEditorPartGrid::PositionDetailModel(gx::ModelGroup& group, u32 modelId, u32 item, s32 selected,
                                                float seconds) {
    const gx::ModelId model(modelId);
    const u32 count = group.NodeCount(model);
    if (count == 0) return;
    const bool shown = s32(item) == selected;
    group.SetVisible(model, shown);
    if (!shown) return;
    u32 node = 0;
    const gx::MdlNode* info = group.NodeInfo(group.NodeAt(model, 0));
    if (!info) return;
    TVec4<float> sphere = info->bsphere;
    if (sphere.w == 0.0f && count > 1) {
        if (const gx::MdlNode* second = group.NodeInfo(group.NodeAt(model, 1))) {
            sphere = second->bsphere;
            node = 1;
        }
    }
    group.ApplyNodeWorld(group.NodeAt(model, node), DetailModelWorld(sphere, seconds), true);
}

void VehicleEditorPartGrid::UpdateScene(const PartGridVisual& visual, MenuRenderer& menu, const RenderTime& time,
                                        StreamingModelPool* pool) {
    tqPROFILE_ZONE("VehicleEditorPartGrid_UpdateScene");
    tqAssertMsg(pool, "streamingModels");
    if ((!visual.active || visual.changed) && m_streamingGroup) {
        if (pool) pool->Release(StreamingModelId(m_streamingGroup));
        m_streamingGroup = 0;
        std::memset(m_modelIds, 0, sizeof m_modelIds);
    }
    if (!visual.active) return;

    const u32 count = std::min(visual.count, kMaxItems);
    if (pool && visual.changed && count > 0) {
        // Two models per item: the grid's copy and the detail copy.
        const StreamingModelId id = pool->Open(kStreamingGroupName, 2 * count, 0);
        StreamingModelGroup* group = id.IsValid() ? (*pool)[id] : nullptr;
        if (group) {
            m_streamingGroup = id.Value();
            for (u32 i = 0; i < count; ++i) {
                char* file = m_modelFiles[i];
                const int n =
                    std::snprintf(file, kModelNameMax, "%s.lua.mdl", visual.modelNames[i] ? visual.modelNames[i] : "");
                if (n <= 0 || n >= int(kModelNameMax)) continue;
                const AssetName name(Fnv32a(file), file);
                m_modelIds[i][0] = group->Request(name);
                m_modelIds[i][1] = group->Request(name);
            }
            group->Close();
        }
    }
    StreamingModelGroup* group = pool && m_streamingGroup ? (*pool)[StreamingModelId(m_streamingGroup)] : nullptr;
    if (gx::ModelGroup* models = group ? group->Group() : nullptr) {
        const float seconds = float(time.time);
        for (u32 i = 0; i < count; ++i) {
            if (m_modelIds[i][0]) PositionGridModel(*models, m_modelIds[i][0], i, visual.scroll);
            if (m_modelIds[i][1]) PositionDetailModel(*models, m_modelIds[i][1], i, visual.selected, seconds);
        }
    }
    GridQuads::UpdateScene(visual.grid, menu);
    if (visual.detailsVisible) RMLQuad::UpdateScene(visual.detailsQuad, menu);
    if (!visual.modal) {
        RMLQuad::UpdateScene(visual.promptsQuad, menu);
        RMLQuad::UpdateScene(visual.lookZoomQuad, menu);
        RMLQuad::UpdateScene(visual.warningQuad, menu);
    }
}

}  // namespace tavik
