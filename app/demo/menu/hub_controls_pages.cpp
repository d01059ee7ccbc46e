/*
 * Runs the hub's two controls views: a full-screen picture with a strip of prompts, and a curved
 * gamepad panel that slides in and out. In both, Update decides visibility and fills a visual
 * record, and RenderMarkup and UpdateScene then work from that record and do nothing when it is
 * hidden. Quads are allocated in the frame scope and the record only views them, so it must not be
 * used after that scope ends. Layout and look come from functions in the HubMenu Lua table,
 * reached through HubTable.
 */
#include "menu/hub_controls_pages.h"

#include <cstring>

#include "menu/hub_script_calls.h"
#include "menu/hub_textures.h"
#include "records/camera_data.h"
#include "render/hologram_material.h"
#include "render/menu_renderer.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/profile.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/lua/lua.h"

namespace tavik {

namespace {

constexpr u32 kOpaqueWhite = 0xFFFFFFFFu;

// HubMenu.<function>(args) with the hub's table fetched and released around it.
struct HubTable {
    // Needs a state with a valid L, which callers test first. The table stays empty when the
    // global can't be fetched, and then nothing is released.
    explicit HubTable(LuaState& lua) : L(lua.L) { TryGetGlobal(table, L, LuaGlobalKey("HubMenu", true)); }
    ~HubTable() {
        if (!table.Empty()) table.Release(L);
    }
    // A copy would release the same table reference a second time.
    HubTable(const HubTable&) = delete;
    HubTable& operator=(const HubTable&) = delete;

    lua_State* L;
    LuaTableReference table;
};

}  // namespace

// ---- FullscreenControlsLayout ---------------------------------------------------

FullscreenControlsLayout::FullscreenControlsLayout(const char* image, const char* quadFunction)
    : m_imageName(image ? image : ""), m_quadFunction(quadFunction ? quadFunction : "") {}

void FullscreenControlsLayout::ReloadLuaData(LuaState& lua) {
    // Counted before the test, so a call without a Lua state counts too, while the quad keeps its
    // earlier values.
    ++m_luaLoads;
    if (!lua.L) return;
    HubTable hub(lua);
    m_quad = rml_quad::LuaCallQuad(lua, LuaTableFunction(&hub.table, m_quadFunction.c_str()));
}

void FullscreenControlsLayout::LoadTexture(AssetScope& assets, TextureFactory& textures) {
    // Without a name m_image stays as it was constructed.
    if (m_imageName.empty()) return;
    m_image = textures.Load(assets, GetTextureRaw(m_imageName.c_str()).Asset());
}

void FullscreenControlsLayout::InitializeGraphics(gx::GpuDevice& device, MenuRenderer& menu) {
    // Uses the texture's id, so LoadTexture has to come first. A negative key is stored as
    // kNoMaterial, which RenderGraphics skips.
    const s32 key = menu.AddMaterial(device, m_image.Id(), "hologram_menu_unlit");
    m_materialKey = key < 0 ? kNoMaterial : u32(key);
}

// The Lua quad holds two corners, x and y then z and w, and the picture is stretched over them
// with its full texture range.
void FullscreenControlsLayout::Update(Scope& frameScope, FullscreenControlsVisual& visual) const {
    MenuRendererQuad* quad = frameScope.New<MenuRendererQuad>();
    *quad = MenuRendererQuad{m_quad.x, m_quad.y, m_quad.z, m_quad.w, 0.0f, 0.0f, 1.0f, 1.0f, kOpaqueWhite};
    FullscreenControlsLayoutQuad* record = frameScope.New<FullscreenControlsLayoutQuad>();
    record->material = m_materialKey;
    record->quads = ArrayView<MenuRendererQuad>(quad, 1);
    visual.layoutQuads = ArrayView<FullscreenControlsLayoutQuad>(record, 1);
}

void FullscreenControlsLayout::RenderGraphics(ArrayView<const FullscreenControlsLayoutQuad> quads,
                                              const CameraData& camera, MenuRenderer& menu) {
    for (const FullscreenControlsLayoutQuad& record : quads) {
        // A picture without graphics has nothing to draw.
        if (record.material == kNoMaterial) continue;
        menu.Materials().SetEmissive(record.material, 1.0f);
        menu.AddQuad2D(camera, s32(record.material), record.quads, 0, camera.viewMask);
    }
}

// Takes two corners in canvas units and maps the whole document texture onto them, untinted.
RMLQuad2DVisual CanvasRecord(const RMLQuad2D& quad, float x0, float y0, float x1, float y1) {
    RMLQuad2DVisual rml;
    rml.material = quad.m_materialIndex;
    rml.quad = MenuRendererQuad{x0, y0, x1, y1, 0.0f, 0.0f, 1.0f, 1.0f, kOpaqueWhite};
    return rml;
}

// ---- FullscreenControlsMenu -----------------------------------------------------

FullscreenControlsMenu::FullscreenControlsMenu(Scope& scope, const char* image, const char* document)
    : m_image(image ? image : ""), m_layout(image, "FullscreenControlsLayoutQuad") {
    m_quad = scope.New<RMLQuad2D>(scope, document ? document : "", kStripWidth, kStripHeight);
}

// A press of ok or cancel closes the page, and that frame already shows nothing, because visible
// is cleared at the top and set only at the end of the open case. No case here leaves kClosed, so
// reopening has to set the state from outside.
void FullscreenControlsMenu::Update(Scope& frameScope, const MenuUserInput& input, const FrameTimeSample&,
                                    FullscreenControlsVisual& visual) {
    tqPROFILE_ZONE("FullscreenControlsMenu_Update");
    visual.visible = false;
    switch (m_state) {
        case kOpening:
            // Not on the opening frame: the press that opened it is still in this frame's input.
            m_state = kOpen;
            return;
        case kOpen:
            if (input.ok.presses || input.cancel.presses) {
                m_state = kClosed;
                return;
            }
            m_layout.Update(frameScope, visual);
            // The strip takes the full width at the high end of y on a 1920 by 1080 canvas: one
            // 100 units high would run from y 980 to 1080.
            visual.rml = CanvasRecord(*m_quad, 0.0f, 1080.0f - float(kStripHeight), 1920.0f, 1080.0f);
            visual.visible = true;
            return;
        default:
            return;
    }
}

void FullscreenControlsMenu::RenderMarkup(Scope& scratch, MarkupDrawList& list,
                                          const FullscreenControlsVisual& visual) {
    // A request made while the page is hidden stays pending, since the flag is cleared only on a
    // visible frame. After that the document is not rendered again until the flag is set anew.
    if (!visual.visible || !m_reloadMarkup) return;
    m_reloadMarkup = false;
    tqPROFILE_ZONE("FullscreenControlsMenu_RenderMarkup");
    m_quad->RenderMarkup(scratch, list);
}

void FullscreenControlsMenu::UpdateScene(const FullscreenControlsVisual& visual, const CameraData& camera,
                                         MenuRenderer& menu) {
    if (!visual.visible) return;
    FullscreenControlsLayout::RenderGraphics(visual.layoutQuads, camera, menu);
    m_quad->UpdateScene(visual.rml, camera, &menu);
}

// ---- GamePadLayout --------------------------------------------------------------

void GamePadLayout::LoadTextures(Scope& scope, AssetScope& assets, TextureFactory& textures) {
    m_background = scope.New<TextureAsset>(textures.Load(assets, kHoloScreenBackground.Asset()));
    m_clouds = scope.New<TextureAsset>(textures.Load(assets, kHoloClouds.Asset()));
    m_image = scope.New<TextureAsset>(textures.Load(assets, GetTextureRaw(m_imageName.c_str()).Asset()));
}

// The member is reset before the list is released, so a second call finds no valid list and
// releases nothing. Clearing the key makes RenderGraphics skip the panel from then on.
void GamePadLayout::DisposeGraphics(gx::GpuDevice& device) {
    const ResourceListId list = m_resourceList.Get();
    m_resourceList = ResourceListId();
    if (list.IsValid()) device.ReleaseResourceList(list);
    m_materialKey = kNoMaterial;
}

void GamePadLayout::Update(Scope& frameScope, LuaState* lua, GamePadMenuVisual& visual, const TVec3<float>& position,
                           float opacity) const {
    // Read every frame the panel shows: the scripts may animate the look.
    TVec4<float> q;
    // Without a Lua state the setup and both glows in the visual stay as the caller passed them.
    if (lua && lua->L) {
        HubTable hub(*lua);
        visual.setup = LuaCallRecord<CurvedMenuSetup, 0>(*lua, LuaTableFunction(&hub.table, "CurvedMenuSetup"));
        q = rml_quad::LuaCallQuad(*lua, LuaTableFunction(&hub.table, "LevelSelectQuad"));
        visual.selectedGlow =
            LuaCallHoloEdgeGlow(*lua, LuaTableFunction(&hub.table, "GetSelectedHoloEdgeGlowSetup"), 0);
        visual.unselectedGlow = LuaCallHoloEdgeGlow(*lua, LuaTableFunction(&hub.table, "GetHoloEdgeGlowSetup"), 0);
    }
    // The script's corners are relative to the slide position: corners (10, 20) and (210, 120)
    // with a position of (100, 0) give x from 110 to 310. The texture's v runs from 1 to 0, the
    // reverse of the full-screen picture.
    MenuRendererQuad* quad = frameScope.New<MenuRendererQuad>();
    // Only the low byte of the colour is kept and then moved to the top one, over white: 0x80
    // gives 0x80FFFFFF.
    const u32 alpha = u32(rml_quad::AlphaColour(opacity) & 0xFFu);
    *quad = MenuRendererQuad{
        position.x + q.x,         position.y + q.y, position.x + q.z, position.y + q.w, 0.0f, 1.0f, 1.0f, 0.0f,
        (alpha << 24) | 0xFFFFFFu};
    GamePadLayoutQuad* record = frameScope.New<GamePadLayoutQuad>();
    record->material = m_materialKey;
    record->quads = ArrayView<MenuRendererQuad>(quad, 1);
    record->radiusOffset = 0.0f;
    visual.layoutQuads = ArrayView<GamePadLayoutQuad>(record, 1);
}

void GamePadLayout::RenderGraphics(const GamePadMenuVisual& visual, MenuRenderer& menu) {
    // The panel takes the selected look except for its edgeGlow, which comes from the unselected
    // setup. The change is made on a copy, as the visual is const.
    HoloEdgeGlowSetup glow = visual.selectedGlow;
    glow.edgeGlow = visual.unselectedGlow.edgeGlow;
    for (const GamePadLayoutQuad& record : visual.layoutQuads) {
        if (record.material == kNoMaterial) continue;
        hub_panel::DrawItem(menu, record.material, record.quads, record.radiusOffset, visual.setup, glow, 1.0f);
    }
}

// ---- GamePadMenu ----------------------------------------------------------------

GamePadMenu::GamePadMenu(Scope& scope, LuaState* lua, const char* image, const char* document, const char* menuId,
                         const UserInputDeviceId& device)
    : m_menuId(menuId ? menuId : ""),
      m_deviceName(device.name),
      m_productId(device.productId),
      m_vendorId(device.vendorId),
      m_deviceClass(u32(device.deviceClass)),
      m_image(image ? image : "") {
    // Layout, quad and animation live in the given scope, so the menu must not outlive it.
    m_layout = scope.New<GamePadLayout>(image);
    m_quad = scope.New<RMLQuad>(scope, document ? document : "", "CurvedGamepadPromptsSetup", "GamepadPromptsQuad",
                                kPromptsWidth, kPromptsHeight);
    m_animation = scope.New<HubAnimation>();
    if (lua && lua->L) {
        HubTable hub(*lua);
        // Slide offsets and times are read here and not per frame, unlike the look in
        // GamePadLayout::Update. Without a Lua state m_slide keeps its defaults.
        m_slide = LuaCallRecord<HubInfoAnimation, 1>(*lua, LuaTableFunction(&hub.table, "HubInfoAnimation"), s32(0));
    }
}

// The same call can go to every entry, as each compares the ids with its own. For a move from "a"
// to "b", "a" slides out to departTo, "b" slides in from arriveFrom to the origin, and others do
// nothing. A null id matches no entry.
void GamePadMenu::Transition(const char* from, const char* to, const TVec3<float>& arriveFrom, float inTime,
                             const TVec3<float>& departTo, float outTime) {
    const char* id = m_menuId.c_str();
    const bool fromHere = from && std::strcmp(from, id) == 0;
    const bool toHere = to && std::strcmp(to, id) == 0;
    // The departure first: a move from this entry to itself slides it out.
    if (fromHere)
        m_animation->SlideOut(departTo, outTime);
    else if (toHere)
        m_animation->SlideIn(arriveFrom, {0.0f, 0.0f, 0.0f}, inTime);
}

// The arriving entry starts at the down offset while the departing one leaves to the up offset, so
// both travel the same way. TransitionDown mirrors this.
void GamePadMenu::TransitionUp(const char* from, const char* to) {
    const HubInfoAnimation& a = m_slide;
    Transition(from, to, {0.0f, a.downInOffset, 0.0f}, a.verticalInTime, {0.0f, a.upOutOffset, 0.0f},
               a.verticalOutTime);
}

void GamePadMenu::TransitionDown(const char* from, const char* to) {
    const HubInfoAnimation& a = m_slide;
    Transition(from, to, {0.0f, a.upInOffset, 0.0f}, a.verticalInTime, {0.0f, a.downOutOffset, 0.0f},
               a.verticalOutTime);
}

void GamePadMenu::TransitionSideways(const char* from, const char* to, bool towardsLeft) {
    const HubInfoAnimation& a = m_slide;
    // With leftOffset -800 and rightOffset 800, a move towards the left brings the new entry in
    // from 800 and sends the old one to -800.
    const float in = towardsLeft ? a.rightOffset : a.leftOffset, out = towardsLeft ? a.leftOffset : a.rightOffset;
    Transition(from, to, {in, 0.0f, 0.0f}, a.horizontalInTime, {out, 0.0f, 0.0f}, a.horizontalOutTime);
}

void GamePadMenu::Update(Scope& frameScope, const FrameTimeSample& time, LuaState* lua, GamePadMenuVisual& visual) {
    HubAnimation& animation = *m_animation;
    // The animation advances before the visibility test and on hidden frames too. If the return
    // came first, an entry at zero alpha could never fade in.
    animation.Update(time);
    visual.visible = animation.alpha > 0.0f;
    if (!visual.visible) return;
    // Panel and prompts get the same position and alpha, so they move and fade as one. The Lua
    // calls inside are made only for an entry that shows.
    m_layout->Update(frameScope, lua, visual, animation.position, animation.alpha);
    m_quad->ExportVisualData(frameScope, visual.prompts, animation.position.x, animation.position.y, animation.alpha,
                             0.0f);
}

void GamePadMenu::RenderMarkup(Scope& scratch, MarkupDrawList& list, const GamePadMenuVisual& visual) {
    if (!visual.visible) return;
    tqPROFILE_ZONE("GamePadMenu_RenderMarkup");
    m_quad->RenderMarkup(scratch, list);
}

void GamePadMenu::UpdateScene(const GamePadMenuVisual& visual, MenuRenderer& menu) const {
    // For a hidden entry Update returned before filling the quads and prompts, so what the visual
    // holds must not be drawn.
    if (!visual.visible) return;
    GamePadLayout::RenderGraphics(visual, menu);
    RMLQuad::UpdateScene(visual.prompts, menu);
}

}  // namespace tavik
