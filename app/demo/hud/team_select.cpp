/*
 * Keeps a driver's team choice and draws the panel that shows it. ReloadLua brings in size and
 * colours and asks for a document reload, which RenderMarkup carries out later. Update changes
 * chosenTeam from the menu input and packs what drawing needs into a frame record; RenderMarkup
 * takes names and colours from that record rather than from the live members. Both do nothing
 * while visible is false.
 */
#include "hud/team_select.h"

#include "gameplay/user_input.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/profile.h"
#include "tavik/lua/lua_call.h"
#include "tavik/lua/lua_glue.h"
#include "tavik/lua/lua_vectors.h"
#include "tavik/ui/markup_document.h"

namespace tavik {

void TeamSelect::ReloadLua(Scope& scope, LuaState& lua, const LuaTableReference& uidata,
                           const LuaTableReference& sectorUpgrades) {
    (void)scope;
    m_data = LuaCallTableForRecord(lua, uidata, "TeamSelect", TeamSelectData());
    m_hudColours = ReadSectorBarrierColours(lua, sectorUpgrades, "NameHUDColours");
    // The texture is made at the first size and kept.
    if (!m_quadSized) {
        quad.m_width = m_data.width;
        quad.m_height = m_data.height;
        m_quadSized = true;
    }
    // Only a request: the reload waits for RenderMarkup, so a closed panel keeps it pending until
    // it is opened.
    quad.m_reloadRequested = true;
}

const TeamSelectVisual* TeamSelect::Update(Scope& frameScope, const char* playerName, const MenuUserInput& menu) {
    tqPROFILE_ZONE("TeamSelect_Update");
    if (!visible) return nullptr;
    const bool left = menu.left.presses != 0, right = menu.right.presses != 0;
    // Requiring the other side to be unpressed makes a simultaneous left and right leave the
    // choice as it was.
    if (left && !right) chosenTeam = 0;
    if (right && !left) chosenTeam = 1;
    TeamSelectVisual* out = frameScope.New<TeamSelectVisual>();
    if (!out) return nullptr;
    const float w = float(m_data.width), h = float(m_data.height);
    // Centres the panel: 640 x 360 gives x0 = 640 and y0 = 360, hence a rectangle from (640, 360)
    // to (1280, 720).
    const float x0 = (1920.0f - w) * 0.5f, y0 = (1080.0f - h) * 0.5f;
    out->draw = {quad.m_materialIndex, {x0, y0, x0 + w, y0 + h, 0.0f, 0.0f, 1.0f, 1.0f, 0xFFFFFFFFu}};
    out->unselectedColour = m_data.unselectedColour;
    out->width = m_data.width;
    out->height = m_data.height;
    out->hudColours = m_hudColours;
    out->name = CopyFrameText(frameScope, playerName);
    out->team = chosenTeam;
    return out;
}

void TeamSelect::RenderMarkup(Scope& frameScope, MarkupDrawList& list, const TeamSelectVisual& v) {
    tqPROFILE_ZONE("TeamSelect_RenderMarkup");
    if (!visible) return;
    // The reload has to precede the document lookup, so that the cache is bound to the document
    // that results from it.
    quad.ReloadRML();
    MarkupDocument* document = quad.m_document.Get();
    if (!document) return;
    m_markupCache.Bind(document);
    // A team past the colours has none: it shows black.
    const bool hasColour = tqVerifyMsg(v.team >= 0 && u32(v.team) < SectorBarrierColours::NUM_COLORS,
                                       "v.m_team < v.m_hudColours.NUM_COLORS");
    const rde::string teamColour = MarkupColourText(hasColour ? v.hudColours.colours[v.team] : TVec4<float>{});
    const rde::string unselected = MarkupColourText(v.unselectedColour);
    m_markupCache.SetInnerRML(rde::string("name"), rde::string(v.name));
    // The table holds references to the two local strings, which must outlive the loop. For team
    // 1, name and blue get the team's colour and red the unselected one.
    const struct {
        const char* id;
        const rde::string& colour;
    } colours[] = {{"name", teamColour},
                   {"red", v.team == 0 ? teamColour : unselected},
                   {"blue", v.team == 1 ? teamColour : unselected}};
    for (const auto& c : colours)
        if (MarkupElement* e = MarkupDocument::GetElementById(document, c.id)) m_markupCache.SetColor(e, c.colour);
    // The quad is rendered only if the cache noted a change; otherwise its earlier contents stand.
    if (m_markupCache.m_dirty) {
        m_markupCache.m_dirty = false;
        quad.RenderMarkup(frameScope, list);
    }
}

}  // namespace tavik

tqREGISTER_TYPE(tavik::TeamSelectData);
