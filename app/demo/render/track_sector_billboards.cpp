/*
 * Shows each track sector's standing on a textured quad placed at a named track node. A script
 * function supplies the width, the node initializer fills the transforms, and Update combines both
 * into quads held in frame memory. RenderMarkup writes the texts through a cache per screen and
 * redraws a document only when its cache is dirty or a reload is pending. One index stands for the
 * same sector in the quads, caches, transforms and sector data. Graphics and markup are set up and
 * disposed of separately, and null quads are passed over.
 */
#include "render/track_sector_billboards.h"

#include <cstdio>
#include <cstring>

#include "gameplay/checkpoint_system.h"
#include "gameplay/sector_upgrade_system.h"
#include "menu/rml_quad_3d.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/profile.h"
#include "tavik/gx/model_asset.h"
#include "tavik/lua/lua.h"
#include "tavik/lua/lua_call.h"

namespace tavik {

namespace {
constexpr const char* kBillboardWidthFn = "TrackSectorBillboardWidth";

// A missing width function is no fault of the script: the width reads 0.
bool SectorBillboardsHaveWidthFn(lua_State* L, const LuaTableReference& table) {
    if (!L || table.Empty()) return false;
    // The height is taken before anything is pushed, so the settop below drops one value or two
    // alike and leaves the caller's stack as it was.
    const int top = lua_gettop(L);
    internal::PushValue(L, table);
    bool found = false;
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, kBillboardWidthFn);
        found = lua_isfunction(L, -1);
    }
    lua_settop(L, top);
    return found;
}
}  // namespace

// Fills the three texts, with span markup where a colour applies. A best time of zero or less
// counts as no time: the placeholder is shown and the sector number stays uncoloured. A positive
// sign from FormatSectorDifference gives red, a negative one green, and zero leaves the difference
// without a span.
void FormatSectorBillboardTexts(u32 sectorNumber, float best, float own, float second, const float (&hudRgb)[3],
                                SectorBillboardTexts& out) {
    const bool hasBest = best > 0.0f;
    if (hasBest)
        FormatRaceTime(out.bestTime, sizeof(out.bestTime), best);
    else
        snprintf(out.bestTime, sizeof(out.bestTime), "%s", kNoRaceTime);

    char diff[32];
    const int sign = FormatSectorDifference(diff, sizeof(diff), best, own, second);
    if (sign)
        snprintf(out.diffTime, sizeof(out.diffTime), "<span class=\"%s\">%s</span>",
                 sign > 0 ? "stat_red" : "stat_green", diff);
    else
        snprintf(out.diffTime, sizeof(out.diffTime), "%s", diff);

    if (hasBest) {
        int rgb[3];
        for (int i = 0; i < 3; ++i) {
            // Colours come from the script; clamp where the conversion would be undefined.
            const float c = hudRgb[i] * 255.0f;
            // The conversion drops the fraction, so a channel of 0.5 gives 127.5 and then 127. NaN
            // fails the first comparison and becomes 0, as negatives do. As a float the limit
            // rounds up to 2^31, so the strict less-than is what keeps int(c) in range. Values
            // above 255 pass through.
            rgb[i] = c >= 0.0f ? (c < 2147483647.0f ? int(c) : 2147483647) : 0;
        }
        snprintf(out.sector, sizeof(out.sector), "<span style=\"color:rgb(%d, %d, %d);\">%u</span>", rgb[0], rgb[1],
                 rgb[2], sectorNumber);
    } else {
        snprintf(out.sector, sizeof(out.sector), "%u", sectorNumber);
    }
}

TrackSectorBillboards::TrackSectorBillboards(Scope& scope, LuaState* lua, const LuaTableReference* uidata,
                                             u32 localPlayer)
    : m_lua(lua),
      m_uidata(uidata),
      m_localPlayer(localPlayer),
      m_textureWidth(RMLQuad3D::kWidth),
      m_textureHeight(RMLQuad3D::kHeight) {
    for (u32 i = 0; i < 4; ++i) m_quads[i] = scope.New<RMLQuad3D>(scope, kQuadNames[i]);
    // Has to follow the loop above, because the reload request is set on the quads that exist by
    // then.
    ReloadLuaData(lua, uidata);
}

void TrackSectorBillboards::ReloadLuaData(LuaState* lua, const LuaTableReference* uidata) {
    m_lua = lua;
    m_uidata = uidata;
    float width = 0.0f;
    // The function is looked up first, so without a state, a table or the function no call is made
    // and the width stays 0. A returned width of 6 gives a half width of 3.
    if (lua && uidata && SectorBillboardsHaveWidthFn(lua->L, *uidata))
        width = LuaPCallFloat<0>(*lua, LuaTableKey(uidata, kBillboardWidthFn));
    m_billboardHalfWidth = 0.5f * width;
    for (RMLQuad3D* quad : m_quads)
        if (quad) quad->m_reloadRequested = true;
}

u8 TrackSectorBillboards::NodeInitializer(Scope&, const gx::ModelAsset*, const gx::MdlNode* node,
                                          gx::StateGroupWriter*, gx::CB_Object*, void* userData, u32) {
    auto* self = static_cast<TrackSectorBillboards*>(userData);
    if (!tqVerify(self) || !tqVerify(node)) return 0;
    const char* name = node->Name();
    if (!name) return 0;
    // Names are compared whole, so a node with a longer name is not taken for a screen. If several
    // nodes share a screen's name, the last one visited sets the transform.
    for (u32 i = 0; i < 4; ++i)
        if (std::strcmp(name, kQuadNames[i]) == 0) self->m_screenTransforms[i] = node->world;
    return 0;
}

void TrackSectorBillboards::InitializeGraphics(Scope& scope, gx::GpuDevice& device, MenuRenderer* menu) {
    for (RMLQuad3D* quad : m_quads)
        if (quad) quad->InitializeGraphics(scope, device, menu);
}

void TrackSectorBillboards::InitializeMarkup(Scope& scope) {
    for (RMLQuad3D* quad : m_quads)
        if (quad) quad->InitializeMarkup(scope);
}

void TrackSectorBillboards::DisposeMarkup() {
    for (u32 i = 0; i < 4; ++i) {
        // The cache lets go of the document before the quad disposes of it, so it never holds a
        // pointer to a disposed one.
        m_markup[i].Bind(nullptr);
        if (m_quads[i]) m_quads[i]->DisposeMarkup();
    }
}

void TrackSectorBillboards::DisposeGraphics(gx::GpuDevice& device) {
    for (RMLQuad3D* quad : m_quads)
        if (quad) quad->DisposeGraphics(device);
}

TrackSectorBillboardsVisual* TrackSectorBillboards::Update(Scope& frameScope) {
    tqPROFILE_ZONE("TrackSectorBillboards_Update");
    tqAssertMsg(0.0f < m_billboardHalfWidth, "0.0f < m_billboardHalfWidth");
    TrackSectorBillboardsVisual* visual = frameScope.New<TrackSectorBillboardsVisual>();
    // The height follows from the texture's proportions, so the page is not stretched. With a half
    // width of 2 and a texture twice as wide as high, the rectangle runs from (-2, 1) to (2, -1).
    const float aspect = float(m_textureWidth) / float(m_textureHeight);
    const float h = m_billboardHalfWidth;
    const TVec4<float> rectangle{-h, h / aspect, h, -h / aspect};
    const TVec4<float> uv{0.0f, 0.0f, 1.0f, 1.0f};
    for (u32 i = 0; i < 4; ++i) {
        if (!m_quads[i]) continue;
        const Mat4& m = m_screenTransforms[i];
        // Row 3 is the node's position and rows 2 and 1 are its z and y axes, as transforms here
        // act on row vectors.
        const TVec3<float> position{m.rows[3].x, m.rows[3].y, m.rows[3].z};
        const TVec3<float> zAxis{m.rows[2].x, m.rows[2].y, m.rows[2].z};
        const TVec3<float> yAxis{m.rows[1].x, m.rows[1].y, m.rows[1].z};
        m_quads[i]->ExportVisualData(frameScope, visual->quads[i], position, zAxis, yAxis, rectangle, uv);
    }
    return visual;
}

void TrackSectorBillboards::RenderMarkup(Scope& scope, MarkupDrawList& list, const CheckpointData& viewer,
                                         const SectorData& sectors) {
    tqPROFILE_ZONE("TrackSectorBillboards_RenderMarkup");
    for (u32 i = 0; i < 4; ++i) {
        tqPROFILE_ZONE("Update_Markup");
        RMLQuad3D* quad = m_quads[i];
        if (!quad) continue;
        MarkupCache& cache = m_markup[i];
        // Comes before the first SetText, so the texts go to the quad's present document and not
        // to one it has replaced.
        if (quad->Document() != cache.m_document) cache.Bind(quad->Document());

        const s32 owner = sectors.ownerTeam[i];
        cache.SetText("name", owner >= 0 ? sectors.ownerName[i].c_str() : "");
        // Neutral at 0, team t at t + 1; owners past the 8 teams take the last.
        const u32 colour = owner < 0 ? 0u : (owner > 7 ? 8u : u32(owner) + 1u);
        const TVec4<float>& c = sectors.hudColours[colour];
        const float rgb[3] = {c.x, c.y, c.z};
        SectorBillboardTexts texts;
        // Sectors count from 1 on screen and from 0 in the arrays, hence i + 1.
        FormatSectorBillboardTexts(i + 1, sectors.sectorTime[i], viewer.latestSectorTimes[i],
                                   sectors.lastSectorTime[i], rgb, texts);
        cache.SetText("best_time", texts.bestTime);
        cache.SetText("diff_time", texts.diffTime);
        cache.SetText("sector", texts.sector);

        if (cache.m_dirty || quad->m_reloadRequested) {
            // Read before the quad renders, so the unbinding below does not depend on what
            // RenderMarkup does to the flag.
            const bool reloads = quad->m_reloadRequested;
            cache.m_dirty = false;
            quad->RenderMarkup(scope, list);
            // A reloaded document may reuse the old one's address: unbind,
            // so the next pass writes every text into it.
            if (reloads) cache.Bind(nullptr);
        }
    }
}

}  // namespace tavik
