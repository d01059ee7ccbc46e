#include "menu/rml_quad.h"

#include <imgui.h>

#include <cstdio>

#include "menu/hub_script_calls.h"
#include "render/menu_depth_states.h"
#include "render/menu_renderer.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/memory_tags.h"
#include "tavik/core/profile.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/gx/gpu_format.h"
#include "tavik/imgui/imgui_texture_viewer.h"
#include "tavik/lua/lua.h"
#include "tavik/ui/markup_draw_list.h"

namespace tavik {

// ---- Developer windows ---------------------------------------------------------

ImGuiRMLQuadWindowBase::ImGuiRMLQuadWindowBase(const char* title, const char* kind, const char* details,
                                               const OwnId<TextureId>* texture)
    : ImGuiDeveloperWindow(title ? title : ""), m_kind(kind), m_details(details), m_texture(texture) {}

const char* ImGuiRMLQuadWindowBase::GetCategory(int level) const {
    switch (level) {
        case 0: return "Game";
        case 1: return "Menu";
        case 2: return m_kind;
        default: return nullptr;
    }
}

void ImGuiRMLQuadWindowBase::Draw(const ImGuiLock& lock, float elapsed, gx::GpuDevice* device) {
    m_device = device;
    ImGuiDeveloperWindow::Draw(lock, elapsed, device);
}

void ImGuiRMLQuadWindowBase::Draw() {
    ImGui::SetWindowSize(ImVec2(kDefaultSize, kDefaultSize), ImGuiCond_FirstUseEver);
    ImGui::TextUnformatted(m_details);
    const TextureId texture = m_texture ? m_texture->Get() : TextureId();
    if (!texture.IsValid()) return;
    ImGui::TextUnformatted("Menu Texture");
    if (!m_device) return;
    float tint[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    ImGui::TextureViewer(texture, m_device->GetTextureInfo(texture), tint);
}

void FormatRMLQuadTitle(char (&out)[ImGuiRMLQuadWindowBase::kTitleSize], const char* prefix, const char* name) {
    snprintf(out, sizeof(out), "%s%s", prefix ? prefix : "", name ? name : "");
}

// ---- Shared steps --------------------------------------------------------------

namespace rml_quad {

void TargetSize(const MarkupDrawList& list, TextureId texture, u32& width, u32& height) {
    if (!list.m_device) return;
    const gx::TextureInfo info = list.m_device->GetTextureInfo(texture);
    width = info.width;
    height = info.height;
}

void Reload(MarkupDeferredContext& context, Owner<MarkupDocument>& document, const char* name) {
    // A failed load left no document: nothing to unload.
    MarkupDocument* old = document.Get();
    document = nullptr;
    if (old) context.UnloadDocument(old);
    document = context.LoadDocument(name);
}

void Dispose(MarkupDeferredContext* context, Owner<MarkupDocument>& document) {
    MarkupDocument* doc = document.Get();
    document = nullptr;
    context->UnloadDocument(doc);
    context->Update();
}

TextureId CreateTarget(gx::GpuDevice& device, const char* name, u32 width, u32 height) {
    // Mip levels 0: the full chain, which the markup submission regenerates.
    return device.CreateTexture(nullptr, {name, memory_tags::gpu::kMarkup}, RMLQuad::kTextureFlags, width, height, 1,
                                0, gx::TextureFormat::RGBA8);
}

void Release(gx::GpuDevice& device, OwnId<TextureId>& texture) {
    const TextureId id = texture.Get();
    texture = TextureId();
    if (id.IsValid()) device.ReleaseTexture(id);
}

void Release(gx::GpuDevice& device, OwnId<ResourceListId>& list) {
    const ResourceListId id = list.Get();
    list = ResourceListId();
    if (id.IsValid()) device.ReleaseResourceList(id);
}

u32 AlphaColour(float alpha) {
    const float scaled = alpha * 255.0f;
    // Out of range (NaN included) would be undefined as an integer.
    const u32 byte = scaled >= 0.0f ? (scaled < 255.0f ? u32(scaled) : 255u) : 0u;
    return byte | (byte << 8) | (byte << 16) | (byte << 24);
}

TVec4<float> LuaCallQuad(LuaState& lua, const LuaTableFunction& function) {
    return LuaPCallResult<1>(
        lua, function, 1, TVec4<float>(),
        [](lua_State* L, int first, TVec4<float>& out, LuaErrorSink sink) {
            internal::FetchLuaVector(L, first, lua_type(L, first), out, sink);
        },
        s32(0));
}

}  // namespace rml_quad

// ---- RMLQuad -------------------------------------------------------------------

RMLQuad::RMLQuad(Scope& scope, const char* document, const char* setupFunction, const char* quadFunction, u32 width,
                 u32 height)
    : m_documentName(document ? document : ""),
      m_setupFunction(setupFunction ? setupFunction : ""),
      m_quadFunction(quadFunction ? quadFunction : ""),
      m_width(width),
      m_height(height) {
    char title[ImGuiRMLQuadWindowBase::kTitleSize];
    FormatRMLQuadTitle(title, "RMLQuad ", document);
    m_window = scope.New<ImGuiRMLQuadWindow>(title, &m_rmlTextureId);
}

void RMLQuad::InitializeLua(LuaState& lua) {
    LuaTableReference hub;
    TryGetGlobal(hub, lua.L, LuaGlobalKey("HubMenu", true));
    m_setup = LuaCallRecord<CurvedMenuSetup, 0>(lua, LuaTableFunction(&hub, m_setupFunction.c_str()));
    m_quad = rml_quad::LuaCallQuad(lua, LuaTableFunction(&hub, m_quadFunction.c_str()));
    if (!hub.Empty()) hub.Release(lua.L);
}

void RMLQuad::InitializeGraphics(Scope& scope, gx::GpuDevice& device, MenuRenderer& menu) {
    if (m_rmlTextureId.Get().IsValid()) return;
    m_rmlTextureId = rml_quad::CreateTarget(device, "HubInfoItemRML", m_width, m_height);
    if (!tqVerifyMsg(m_rmlTextureId.Get().IsValid(), "m_rmlTextureId")) return;
    m_materialIndex =
        menu.AddMaterial(device, m_rmlTextureId.Get(), "hologram_menu_unlit", MenuDepthTestedStates(scope, device));
}

void RMLQuad::InitializeMarkup(Scope& scope) {
    if (m_context) return;
    m_context = MarkupDeferredContext::New(scope, m_width, m_height, "RMLQuad");
    if (m_context->Native()) m_document = m_context->LoadDocument(m_documentName.c_str());
    tqAssertMsg(m_document, "m_document");
}

bool RMLQuad::ReloadRML() {
    if (!m_reloadRequested) return false;
    m_needsRender = true;
    m_reloadRequested = false;
    if (!m_context || !m_context->Native()) return false;
    rml_quad::Reload(*m_context, m_document, m_documentName.c_str());
    return true;
}

void RMLQuad::RenderMarkup(Scope& scratch, MarkupDrawList& list) {
    tqPROFILE_ZONE("RMLQuad_RenderMarkup");
    ReloadRML();
    const TextureId texture = m_rmlTextureId.Get();
    // Without a target the render would go nowhere; it stays due.
    if (!m_context || !m_context->Native() || !texture.IsValid()) return;
    u32 width = m_width, height = m_height;
    rml_quad::TargetSize(list, texture, width, height);
    if (!m_needsRender) return;
    m_needsRender = false;
    m_context->Update();
    m_context->Render(scratch, list, texture, width, height, true);
}

void RMLQuad::DisposeMarkup() {
    if (!m_context || !m_document) return;
    tqPROFILE_ZONE("RMLQuad_DisposeMarkup");
    rml_quad::Dispose(m_context, m_document);
}

void RMLQuad::DisposeGraphics(gx::GpuDevice& device) {
    rml_quad::Release(device, m_rmlTextureId);
    m_materialIndex = -1;
}

s32 RMLQuad::ExportVisualData(Scope& frameScope, RMLQuadVisual& visual, float x, float y, float alpha,
                              float rotationOffset) const {
    visual.setup = m_setup;
    visual.setup.rotation += rotationOffset;
    RMLQuadQuad* quad = frameScope.New<RMLQuadQuad>();
    MenuRendererQuad* menuQuad = frameScope.New<MenuRendererQuad>();
    *menuQuad = MenuRendererQuad{x + m_quad.x, y + m_quad.y, x + m_quad.z, y + m_quad.w, 0.0f, 1.0f, 1.0f, 0.0f,
                                 rml_quad::AlphaColour(alpha)};
    quad->material = m_materialIndex;
    quad->quads = menuQuad;
    quad->numQuads = 1;
    quad->radiusOffset = 0.0f;
    visual.quads = ArrayView<RMLQuadQuad>(quad, 1);
    return m_materialIndex;
}

void RMLQuad::UpdateScene(const RMLQuadVisual& visual, MenuRenderer& menu) {
    const CurvedMenuSetup& s = visual.setup;
    for (const RMLQuadQuad& q : visual.quads) {
        if (q.material < 0 || !q.quads) continue;
        menu.Materials().SetEmissive(u32(q.material), 1.0f);
        MenuRenderer::CurvedPlacement placement;
        placement.quads = ArrayView<const MenuRendererQuad>(q.quads, q.numQuads);
        placement.circlePosition = TVec4FromVec3(s.circlePosition, 1.0f);
        placement.up = TVec4FromVec3(s.up, 0.0f);
        placement.radiusBase = s.radiusBase + q.radiusOffset;
        placement.radiusSecondary = s.radiusSecondary + q.radiusOffset;
        placement.heightSecondary = s.heightSecondary;
        placement.rotation = DegToRad(s.rotation);
        menu.AddQuadsCurved3D(q.material, placement, s.curveSegmentSize, 0.0f, 0.0f);
    }
}

}  // namespace tavik

tqREGISTER_TYPE(tavik::CurvedMenuSetup);
