#include "menu/grid_quads.h"

#include <cstdio>

#include "gameplay/frame_time_sample.h"
#include "menu/hub_script_calls.h"
#include "menu/hub_textures.h"
#include "render/menu_renderer.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/profile.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/lua/lua.h"
#include "tavik/ui/markup_draw_list.h"

namespace tavik {

// ---- GridQuads -------------------------------------------------------------------

GridQuads::GridQuads(Scope& scope) {
    char title[ImGuiRMLQuadWindowBase::kTitleSize];
    FormatRMLQuadTitle(title, "GridQuads ", kDocument);
    m_window = scope.New<ImGuiGridQuadsWindow>(title, &m_renderTexture);
}

GridQuads::~GridQuads() { tqAssertMsg(!m_document, "!m_document"); }

void GridQuads::LoadTextures(AssetScope& assets, TextureFactory& textures) {
    m_background = textures.Load(assets, kHoloScreenBackground.Asset());
    m_clouds = textures.Load(assets, kHoloClouds.Asset());
}

void GridQuads::InitializeGraphics(Scope& scope, gx::GpuDevice& device, MenuRenderer& menu) {
    if (m_renderTexture.Get().IsValid()) return;
    const gx::StateGroup* states =
        CreateHoloScreenStates(scope, device, m_background.Id(), m_clouds.Id(), m_resourceList);
    m_renderTexture = rml_quad::CreateTarget(device, "GridQuads", m_width, m_height);
    if (!tqVerifyMsg(m_renderTexture.Get().IsValid(), "m_renderTexture")) return;
    const s32 selected = menu.AddMaterial(device, m_renderTexture.Get(), "hologram_menu_unlit_edgeglow", states);
    const s32 grid = menu.AddMaterial(device, m_renderTexture.Get(), "hologram_menu_unlit_edgeglow", states);
    m_selectedMaterial = selected < 0 ? ~0u : u32(selected);
    m_gridMaterial = grid < 0 ? ~0u : u32(grid);
}

void GridQuads::ReleaseGraphics(gx::GpuDevice& device) {
    rml_quad::Release(device, m_renderTexture);
    rml_quad::Release(device, m_resourceList);
    m_selectedMaterial = m_gridMaterial = ~0u;
}

void GridQuads::InitializeMarkup(Scope& scope) {
    if (m_context) return;
    m_context = MarkupDeferredContext::New(scope, m_width, m_height, kContextName);
    if (m_context->Native()) m_document = m_context->LoadDocument(m_documentName.c_str());
    tqAssertMsg(m_document, "m_document");
}

bool GridQuads::ReloadMarkup() {
    if (!m_reload) return false;
    m_reload = false;
    m_dirty = true;
    if (!tqVerifyMsg(m_context && m_context->Native(), "m_context && &doc")) return false;
    rml_quad::Reload(*m_context, m_document, m_documentName.c_str());
    return true;
}

void GridQuads::RenderMarkup(Scope& scratch, MarkupDrawList& list) {
    tqPROFILE_ZONE("GridQuads_RenderMarkup");
    ReloadMarkup();
    const TextureId texture = m_renderTexture.Get();
    if (!m_dirty || !m_context || !m_context->Native() || !texture.IsValid()) return;
    m_dirty = false;
    u32 width = m_width, height = m_height;
    rml_quad::TargetSize(list, texture, width, height);
    {
        tqPROFILE_ZONE("RocketContext_Update");
        m_context->Update();
    }
    m_context->Render(scratch, list, texture, width, height, true);
}

void GridQuads::DisposeMarkup() {
    tqPROFILE_ZONE("GridQuads_DisposeMarkup");
    if (!m_context || !m_document) return;
    tqPROFILE_ZONE("RocketContext_Update");
    rml_quad::Dispose(m_context, m_document);
}

MenuRendererQuad GridQuads::CellQuad(u32 index, float left, float top, float right) {
    const float bottom = top - kHeight;
    const float w = (right - left - 4.0f * kGap) * 0.2f;
    const float h = (top - bottom - 13.0f * kGap) / float(kRows);
    const u32 m = index % kColumns;
    const u32 n = index / kColumns;
    const float x0 = left + float(m) * (w + kGap);
    const float y0 = bottom + float(kRows - 1 - n) * (h + kGap);
    return MenuRendererQuad{x0,
                            y0,
                            x0 + w,
                            y0 + h,
                            0.2f * float(m),
                            float(n + 1) / float(kRows),
                            0.2f * float(m + 1),
                            float(n) / float(kRows),
                            ~0u};
}

void GridQuads::Update(Scope& frameScope, const FrameTimeSample& time, LuaState& lua, s32 selected, float offsetX,
                       float offsetY, GridQuadsVisual& visual) {
    visual.quads = {};
    if (!tqVerifyMsg(0 <= selected, "0 <= selectedIdx")) return;
    if (!tqVerifyMsg(selected < s32(kCells), "selectedIdx < 70")) return;
    if (selected != m_lastSelectedIndex) {
        m_pulseTime = kPulseSeconds;
        m_lastSelectedIndex = selected;
    } else if (m_pulseTime > 0.0f) {
        m_pulseTime = m_pulseTime - time.dt > 0.0f ? m_pulseTime - time.dt : 0.0f;
    }

    LuaTableReference hub;
    TryGetGlobal(hub, lua.L, LuaGlobalKey("HubMenu", true));
    visual.setup = LuaCallRecord<CurvedMenuSetup, 0>(lua, LuaTableFunction(&hub, m_setupName.c_str()));
    const TVec4<float> rect = rml_quad::LuaCallQuad(lua, LuaTableFunction(&hub, m_quadName.c_str()));
    const HoloEdgeGlowSetup selectedGlow =
        LuaCallHoloEdgeGlow(lua, LuaTableFunction(&hub, "GetSelectedHoloEdgeGlowSetup"), 0);
    const HoloEdgeGlowSetup gridGlow = LuaCallHoloEdgeGlow(lua, LuaTableFunction(&hub, "GetHoloEdgeGlowSetup"), 0);
    if (!hub.Empty()) hub.Release(lua.L);

    const float left = offsetX + rect.x;
    const float right = offsetX + rect.z;
    const float top = offsetY + rect.w;
    MenuRendererQuad* gridQuads = frameScope.New<MenuRendererQuad[]>(kCells - 1);
    MenuRendererQuad* selectedQuad = frameScope.New<MenuRendererQuad>();
    GridQuadsQuad* batches = frameScope.New<GridQuadsQuad[]>(2);
    if (!gridQuads || !selectedQuad || !batches) return;
    u32 place = 0;
    for (u32 i = 0; i < kCells; ++i) {
        const MenuRendererQuad quad = CellQuad(i, left, top, right);
        if (s32(i) == selected)
            *selectedQuad = quad;
        else
            gridQuads[place++] = quad;
    }
    batches[0] = GridQuadsQuad{m_gridMaterial, ArrayView<const MenuRendererQuad>(gridQuads, kCells - 1), 0.0f,
                               gridGlow.emissive, gridGlow.holoFxTint, TVec4<float>(0.0f, 0.0f, 0.0f, 0.0f)};
    batches[1] = GridQuadsQuad{m_selectedMaterial,   ArrayView<const MenuRendererQuad>(selectedQuad, 1),
                               PulseOffset(m_pulseTime), selectedGlow.emissive,
                               selectedGlow.holoFxTint, selectedGlow.edgeGlow};
    visual.quads = ArrayView<const GridQuadsQuad>(batches, 2);
}

void GridQuads::UpdateScene(const GridQuadsVisual& visual, MenuRenderer& menu) {
    const CurvedMenuSetup& s = visual.setup;
    HologramMaterialCollection& materials = menu.Materials();
    for (const GridQuadsQuad& batch : visual.quads) {
        if (batch.materialId == ~0u) continue;
        materials.SetEmissive(batch.materialId, batch.emissive);
        materials.SetHoloFxTint(batch.materialId, batch.holoTint);
        materials.SetEdgeGlow(batch.materialId, batch.edgeGlow);
        MenuRenderer::CurvedPlacement placement;
        placement.quads = batch.quads;
        placement.circlePosition = TVec4FromVec3(s.circlePosition, 1.0f);
        placement.up = TVec4FromVec3(s.up, 0.0f);
        placement.radiusBase = s.radiusBase + batch.radiusOffset;
        placement.radiusSecondary = s.radiusSecondary + batch.radiusOffset;
        placement.heightSecondary = s.heightSecondary;
        placement.rotation = DegToRad(s.rotation);
        menu.AddQuadsCurved3D(s32(batch.materialId), placement, s.curveSegmentSize, s.innerBevel, s.outerBevel);
    }
}

}  // namespace tavik
