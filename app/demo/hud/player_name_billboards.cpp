// The player name tags: their tuning, the frame's quads, the markup pass
// that writes names, colours and pictures into the tag document, the
// render-side placement and the developer window.
#include <imgui.h>
#include <lua.hpp>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "hud/race_billboards.h"
#include "records/camera_data.h"
#include "hud/lua_text_fetch.h"
#include "render/hologram_material.h"
#include "render/menu_renderer.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/log.h"
#include "tavik/core/profile.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/imgui/imgui_texture_viewer.h"
#include "tavik/lua/lua_call.h"
#include "tavik/ui/markup_document.h"
#include "tavik/ui/markup_draw_list.h"

namespace tavik {

namespace {

constexpr const char* kBillboardsChannel = "PlayerNameBillboards";

// A colour channel as int(x * 255), its low 8 bits; NaN and values beyond
// int give 0 instead of an undefined conversion.
u32 ChannelByte(float x) {
    // The value is cut and not rounded, and it wraps instead of clamping: 0.5 gives 127.5 and so
    // 127, while 1.5 gives 382, whose low byte is 126.
    const float v = x * 255.0f;
    // Written as a negated test because both comparisons are false for NaN, which then takes this
    // return too.
    if (!(v > -2147483520.0f && v < 2147483520.0f)) return 0;
    return u32(s32(v)) & 0xFFu;
}

// The name's first kMaxNameLength characters (UTF-8 sequences kept
// whole), with those that markup would read as tags or entities written as
// entities: names come from other players.
void EscapedName(char* out, size_t size, const char* name) {
    size_t n = 0;
    u32 characters = 0;
    for (u32 i = 0; name[i]; ++i) {
        const char c = name[i];
        const bool continuation = (u8(c) & 0xC0u) == 0x80u;
        // Tested only at the first byte of a character, so the remaining bytes of the last
        // permitted character are still copied.
        if (!continuation && characters++ == PlayerNameBillboards::kMaxNameLength) break;
        const char* entity = c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '&' ? "&amp;" : c == '"' ? "&quot;" : nullptr;
        const size_t len = entity ? strlen(entity) : 1;
        // Keeps one byte for the terminator and writes an entity whole or not at all. Stray
        // continuation bytes are not counted as characters, so for a malformed name this is the
        // only limit on the length.
        if (n + len + 1 > size) break;
        if (entity)
            memcpy(out + n, entity, len);
        else
            out[n] = c;
        n += len;
    }
    out[n] = 0;
}

// A picture name that stays inside "images/" and inside its attribute.
bool SafeImageName(const char* name) {
    // An empty name is refused as well, which makes the caller hide the picture. Any two dots in a
    // row are refused, even inside a file name.
    if (!name[0] || name[0] == '/' || strstr(name, "..")) return false;
    for (const char* c = name; *c; ++c)
        if (*c == '"' || *c == '<' || *c == '>' || *c == '\\') return false;
    return true;
}

}  // namespace

const bind::TypeBinding& LuaRecord<PlayerNameBillboardsData>::Get() {
    return LuaRecordWith<PlayerNameBillboardsData, LuaTextMemberFetch>::value;
}

void RegisterPlayerNameBillboardsLuaTypes(lua_State* L) { RegisterType(L, LuaRecord<PlayerNameBillboardsData>::Get()); }

// The window reaches the texture through the pointer passed here, so this object must stay at its
// address for as long as the window is drawn.
PlayerNameBillboards::PlayerNameBillboards(LuaState* lua, const LuaTableReference* uidata, Scope* scope)
    : m_lua(lua), m_uidata(uidata) {
    if (lua && uidata) ReloadRML(*lua, *uidata);
    if (scope) m_window = scope->New<ImGuiPlayerNameBillboardsWindow>(this);
}

bool PlayerNameBillboards::CheckConfig(const PlayerNameBillboardsData& c) {
    bool ok = true;
    auto check = [&](bool holds, const char* text) {
        tqAssertMsg(holds, text);
        // Goes on after a failed condition, so one pass reports each broken value and not just the
        // first.
        ok = ok && holds;
    };
    // Width and height are divisors in Update, which is why zero is refused here.
    check(0 < c.textureWidth, "0 < m_config.textureWidth");
    check(0 < c.textureHeight, "0 < m_config.textureHeight");
    check(0 < c.nameTextureHeight, "0 < m_config.nameTextureHeight");
    check(0 < c.teamTextureHeight, "0 < m_config.teamTextureHeight");
    check(0 < c.textureSpacing, "0 < m_config.textureSpacing");
    check(0 < c.billboardHalfWidth, "0 < m_config.billboardHalfWidth");
    check(!c.rml.empty(), "!m_config.rml.empty()");
    check(0 < c.visibleDistance, "0 < m_config.visibleDistance");
    check(0 < c.minScaleDistance, "0 < m_config.minScaleDistance");
    // Strictly less, because UpdateScene divides by the difference.
    check(c.minScaleDistance < c.maxScaleDistance, "m_config.minScaleDistance < m_config.maxScaleDistance");
    return ok;
}

// Takes the tuning whole or not at all. The squared distance is derived here and must change
// together with m_config.
void PlayerNameBillboards::SetConfig(const PlayerNameBillboardsData& config) {
    if (!CheckConfig(config)) {
        tqLogError(kBillboardsChannel, "PlayerNameBillboards tuning refused: the name tags keep their previous tuning");
        return;
    }
    m_config = config;
    m_visibleDistanceSq = config.visibleDistance * config.visibleDistance;
    // The new tuning may name another document, so the next RenderMarkup loads it again.
    m_reload = true;
}

void PlayerNameBillboards::ReloadRML(LuaState& lua, const LuaTableReference& uidata) {
    ++m_luaLoads;
    // Set before the early returns, so the document is loaded again even when the scripts bring no
    // new tuning; it then uses the previous one.
    m_reload = true;
    lua_State* L = lua.L;
    if (!L || uidata.Empty()) return;
    // Scripts without name tags give none; the tags keep what they had.
    const LuaTableKey key(&uidata, "PlayerNameBillboards");
    if (!internal::PushFunction(L, key)) {
        tqLogWarn(kBillboardsChannel, "uidata has no PlayerNameBillboards: no name tag tuning");
        return;
    }
    // The lookup was only a test for the function's presence. Its value is taken off again to
    // leave the stack as it was, and the call below finds the function by the same key.
    lua_pop(L, 1);
    const PlayerNameBillboardsData data =
        LuaPCallResult<0>(lua, key, 1, PlayerNameBillboardsData(),
                          [](lua_State* S, int first, PlayerNameBillboardsData& out, LuaErrorSink sink) {
                              FetchLuaRecord(S, first, lua_type(S, first), out, nullptr, sink);
                          });
    SetConfig(data);
}

// Builds two quads for each position, all the names first and then all the teams, so quads i and n
// + i belong to position i. UpdateScene depends on this order. Everything is allocated from the
// frame scope, and the quads lie relative to an anchor above the vehicle, independent of any
// camera.
PlayerNameBillboardsVisual* PlayerNameBillboards::Update(Scope& frameScope, ArrayView<PlayerNamePos> positions,
                                                         float nameEmissive) {
    tqPROFILE_ZONE("PlayerNameBillboards_Update");
    PlayerNameBillboardsVisual* visual = frameScope.New<PlayerNameBillboardsVisual>();
    if (!visual) return nullptr;
    visual->positions = positions;
    const u32 n = positions.Size();
    // Without accepted tuning there is no texture to cut the quads from.
    if (!n || !m_config.textureWidth || !m_config.textureHeight) return visual;

    const float W = float(m_config.textureWidth), H = float(m_config.textureHeight);
    const float hw = float(m_config.billboardHalfWidth);
    // Heights as fractions of the texture, used for the texture coordinates.
    const float gN = m_config.nameTextureHeight / H, gT = m_config.teamTextureHeight / H;
    const float gS = m_config.textureSpacing / H;
    // Half the heights of the name and team quads in world units, keeping the texture's
    // proportions; H cancels out. A name strip 100 high in a texture 1000 wide with half width 2
    // gives 100 * 2 / 1000 = 0.2, a quad of 4 by 0.4.
    const float l = gN * hw * H / W, u = gT * hw * H / W;
    // The strip of one player, from the top: team, gap, name, gap. With height 1000, team 100,
    // name 50 and gap 10 it is 0.17, so position 1 has its team at 0.17 to 0.27 and its name at
    // 0.28 to 0.33. The tag document must be laid out the same way.
    const float band = gT + 2.0f * gS + gN;
    // The centre of the team quad. Its lower edge is m - u = l + teamOffset, so teamOffset is the
    // gap above the name's upper edge.
    const float m = u + l + m_config.teamOffset;

    Quad3D* quads = frameScope.New<Quad3D[]>(2 * n);
    MenuRendererQuad* rects = frameScope.Alloc<MenuRendererQuad>(2 * n);
    void** userData = frameScope.Alloc<void*>(2 * n);
    // The visual then keeps its positions but gets no quads, and UpdateScene has nothing to draw.
    if (!quads || !rects || !userData) return visual;
    for (u32 i = 0; i < n; ++i) {
        const Mat4& t = positions[i].transform;
        // The height is added along the vehicle's own up axis and not the world's, so the anchor
        // follows a vehicle that banks or rolls over.
        const float anchor[3] = {t.rows[3].x + m_config.heightAboveVehicle * t.rows[1].x,
                                 t.rows[3].y + m_config.heightAboveVehicle * t.rows[1].y,
                                 t.rows[3].z + m_config.heightAboveVehicle * t.rows[1].z};
        const float top = float(i) * band;
        const float v = top + gT + gS;
        rects[i] = MenuRendererQuad{-hw, l, hw, -l, 0.0f, v, 1.0f, v + gN, 0xFFFFFFFFu};
        rects[n + i] = MenuRendererQuad{-hw, m + u, hw, m - u, 0.0f, top, 1.0f, top + gT, 0xFFFFFFFFu};
        for (u32 k : {i, n + i}) {
            Quad3D& q = quads[k];
            q.material = k < n ? m_nameMaterial : m_teamMaterial;
            q.quads = ArrayView<MenuRendererQuad>(&rects[k], 1);
            userData[k] = nullptr;
            q.userData = ArrayView<void*>(&userData[k], 1);
            memcpy(q.anchor, anchor, sizeof(anchor));
            q.emissive = k < n ? nameEmissive : m_config.teamEmissive;
        }
    }
    visual->quads = ArrayView<Quad3D>(quads, 2 * n);
    return visual;
}

void PlayerNameBillboards::UpdateScene(Scope& frameScope, gx::GpuContext&, const PlayerNameBillboardsVisual& visual,
                                       const CameraData& view, MenuRenderer* menu, const RenderTime& time,
                                       s32 player) {
    m_sceneUpdates.Note(time, view.viewMask);
    m_lastScenePlayer = player;
    const u32 n = visual.positions.Size();
    if (!menu || !n) return;
    // Rows of the camera's world matrix: 3 is the position, 2 the forward axis, 1 the up axis.
    const TVec4<float>& eye = view.world.rows[3];
    const TVec4<float>& forward = view.world.rows[2];
    const TVec4<float>& up = view.world.rows[1];
    const float span = m_config.maxScaleDistance - m_config.minScaleDistance;
    for (u32 i = 0; i < visual.quads.Size(); ++i) {
        const Quad3D& q = visual.quads[i];
        // Leads both halves of the quad list back to their position: with 3 players, quads 1 and 4
        // both belong to position 1.
        const PlayerNamePos& e = visual.positions[i % n];
        // The viewing player's own tag is left out. Both sides are widened to s64, so a player of
        // -1 cannot match a large unsigned index by conversion. A negative material means there is
        // none to draw with.
        if (s64(e.player) == s64(player) || q.material < 0) continue;
        menu->Materials().SetEmissive(u32(q.material), q.emissive);
        const float dx = q.anchor[0] - eye.x, dy = q.anchor[1] - eye.y, dz = q.anchor[2] - eye.z;
        const float d2 = dx * dx + dy * dy + dz * dz;
        // Tags nearer than visibleDistance are dropped; beyond it they are drawn at any distance.
        // Comparing squares avoids a root for the dropped ones.
        if (d2 < m_visibleDistanceSq) continue;
        // Runs from 0 at minScaleDistance to 1 at maxScaleDistance and is clamped outside. With
        // distances 10 and 110 and scales 1 and 3, a tag 60 away gets s = 0.5 and scale 2.
        float s = span > 0.0f ? (std::sqrt(d2) - m_config.minScaleDistance) / span : 0.0f;
        s = s < 0.0f ? 0.0f : s > 1.0f ? 1.0f : s;
        const float scale = (1.0f - s) * m_config.minScale + s * m_config.maxScale;
        // Scaled in a copy because the visual is const and another view sees the same tag from
        // another distance.
        MenuRendererQuad* scaled = frameScope.Alloc<MenuRendererQuad>(q.quads.Size());
        if (!scaled) return;
        for (u32 k = 0; k < q.quads.Size(); ++k) {
            scaled[k] = q.quads[k];
            // The corners are relative to the anchor, so the size and the gap between name and
            // team grow together while the tag stays in place.
            scaled[k].x0 *= scale;
            scaled[k].y0 *= scale;
            scaled[k].x1 *= scale;
            scaled[k].y1 *= scale;
        }
        MenuRenderer::Placement3D placement;
        placement.quads = ArrayView<const MenuRendererQuad>(scaled, q.quads.Size());
        placement.origin = {q.anchor[0], q.anchor[1], q.anchor[2], 1.0f};
        // The reversed camera axis turns the quad towards the viewer, and the camera's up keeps it
        // upright on the screen.
        placement.forward = {-forward.x, -forward.y, -forward.z, 0.0f};
        placement.up = {up.x, up.y, up.z, 0.0f};
        menu->AddQuad3D(q.material, placement, view.viewMask);
    }
}

// Loads the document if asked, binds the cache to it, writes the tags' contents through the cache
// and renders only if something changed. The order matters: contents written before the load would
// go to the document being replaced.
void PlayerNameBillboards::RenderMarkup(Scope& frameScope, MarkupDrawList& list,
                                        const PlayerNameBillboardsVisual* visual) {
    tqPROFILE_ZONE("PlayerNameBillboards_RenderMarkup");
    MarkupDeferredContext* context = m_markup.context;
    if (!context) return;
    // 1.
    const bool reload = m_reload;
    // The flag is cleared only in step 4, where the local copy forces a render even if the cache
    // saw no change.
    if (reload) {
        MarkupView::Unload(context, m_markup.document);
        m_markup.Load(m_config.rml.c_str());
    }
    // 2.
    MarkupDocument* document = m_markup.document.Get();
    // Done on each call, after a possible reload, because the document may be a different one from
    // the last time.
    m_markupCache.Bind(document);
    // 3.
    const u32 n = visual && document ? visual->positions.Size() : 0;
    char id[kIdBytes];
    char text[kMaxNameLength * 6 + 1];  // every character an entity or 4 UTF-8 bytes
    char colour[16];
    // Element numbers start at 1: position 0 fills name_1 and image_1, which must lie in the first
    // strip that Update cuts from the texture.
    for (u32 k = 1; k <= n; ++k) {
        const PlayerNamePos& e = visual->positions[k - 1];
        snprintf(id, sizeof id, "name_%u", k);
        EscapedName(text, sizeof text, e.name ? e.name : "");
        m_markupCache.SetText(id, text);
        if (MarkupElement* element = MarkupDocument::GetElementById(document, id)) {
            const u32 packed = ChannelByte(e.colour.x) << 24 | ChannelByte(e.colour.y) << 16 |
                               ChannelByte(e.colour.z) << 8 | ChannelByte(e.colour.w);
            // Eight hex digits in the order red, green, blue, alpha: the colour (1, 0.5, 0, 1)
            // becomes #ff7f00ff.
            snprintf(colour, sizeof colour, "#%.8x", packed);
            m_markupCache.SetBackgroundColor(element, colour);
        }
        snprintf(id, sizeof id, "image_%u", k);
        const char* image = e.imageName ? e.imageName : "";
        MarkupElement* picture = MarkupDocument::GetElementById(document, id);
        if (SafeImageName(image)) {
            m_markupCache.SetTextf(id, "<img src = \"images/%s\" width = \"200\" height = \"100\"/>", image);
            if (picture) m_markupCache.SetElementVisible(picture, true);
        } else if (picture) {
            // Only hides the element. Its old picture markup stays until a usable name replaces it
            // and shows it again.
            m_markupCache.SetElementVisible(picture, false);
        }
    }
    // 4.
    if (!m_markupCache.m_dirty && !reload) return;
    // Reached only after a change or a reload, so frames with unchanged tags cost no layout and no
    // rendering.
    m_markupCache.m_dirty = false;
    m_reload = false;
    const TextureId texture = m_rmlTextureId.Get();
    u32 width = m_config.textureWidth, height = m_config.textureHeight;
    if (texture.IsValid() && list.m_device) {
        // The real size of the texture is preferred, because the tuning can change while the
        // texture still has its earlier size.
        const gx::TextureInfo info = list.m_device->GetTextureInfo(texture);
        width = info.width;
        height = info.height;
    }
    context->Update();
    ++m_markupRenders;
    if (texture.IsValid()) context->Render(frameScope, list, texture, width, height, true);
}

// ---- The developer window -----------------------------------------------------

void ImGuiPlayerNameBillboardsWindow::Draw(const ImGuiLock& lock, float elapsed, gx::GpuDevice* device) {
    // Stored first because the Draw below takes no parameters and needs the device to query the
    // texture's size.
    m_device = device;
    ImGuiDeveloperWindow::Draw(lock, elapsed, device);
}

void ImGuiPlayerNameBillboardsWindow::Draw() {
    ImGui::SetWindowSize(ImVec2(1030.0f, 1030.0f), ImGuiCond_FirstUseEver);
    ImGui::TextUnformatted("PlayerNameBillboards details");
    // The texture may not exist yet, in which case only the heading is shown.
    const TextureId texture = m_owner ? m_owner->m_rmlTextureId.Get() : TextureId();
    if (!texture.IsValid() || !m_device) return;
    ImGui::TextUnformatted("PlayerNameBillboards Texture");
    float tint[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    ImGui::PushID("PlayerNameBillboards Texture");
    ImGui::TextureViewer(texture, m_device->GetTextureInfo(texture), tint);
    ImGui::PopID();
}

}  // namespace tavik
