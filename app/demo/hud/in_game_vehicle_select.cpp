/*
 * Runs the vehicle select's three quads (main, info and slots) from script data to drawn markup.
 * ReloadLua reads layout, team colours and team names; SetActive opens the select for a team, and
 * SetAbilities supplies the texts and documents of the other two panels. Each frame Update turns
 * this state into a record in the frame scope, which RenderMarkup writes into the documents and
 * UpdateScene uses to place the quads. Documents load late: the setters only raise a reload
 * request, and RenderMarkup carries it out while the select is visible.
 */
#include "hud/in_game_vehicle_select.h"

#include <cstdio>

#include "scene/gameframedata.h"
#include "records/camera_data.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/log.h"
#include "tavik/core/profile.h"
#include "tavik/lua/lua_call.h"
#include "tavik/lua/lua_glue.h"
#include "tavik/lua/lua_vectors.h"
#include "tavik/ui/markup_document.h"

namespace tavik {

// The loops here run to one kSlots and index the arrays of both types with it.
static_assert(SetHudAbilities::kSlots == HudAbilities::kSlots);

// Null pointers become empty strings, so an unused slot is later recognised by its empty icon
// name.
SetHudAbilities::SetHudAbilities(const HudAbilities& from) : vehicle(from.vehicle) {
    for (u32 i = 0; i < kSlots; ++i) {
        slotIcons[i] = from.icons[i] ? from.icons[i] : "";
        slotTexts[i] = from.names[i] ? from.names[i] : "";
    }
    infoRml = from.infoRML ? from.infoRML : "";
    slotsRml = from.slotsRML ? from.slotsRML : "";
}

namespace {

// Turns a top-left corner and a size into the two corners the visual takes.
RMLQuad2DVisual PanelDraw(const RMLQuad2D& quad, float x0, float y0, u32 width, u32 height) {
    return {quad.m_materialIndex, {x0, y0, x0 + float(width), y0 + float(height), 0.0f, 0.0f, 1.0f, 1.0f, 0xFFFFFFFFu}};
}

}  // namespace

void InGameVehicleSelect::ReloadLua(Scope& scope, LuaState& lua, const LuaTableReference& uidata,
                                    const LuaTableReference& sectorUpgrades) {
    (void)scope;
    // Read again on every reload, so positions and drawn sizes follow the script even though the
    // quads keep their first sizes.
    m_data = LuaCallTableForRecord(lua, uidata, "InGameVehicleSelect", InGameVehicleSelectData());
    // The textures are made at the first sizes and kept.
    if (!m_quadsSized) {
        const u32 sizes[kPanels][2] = {{m_data.quadWidth, m_data.quadHeight},
                                       {m_data.infoWidth, m_data.infoHeight},
                                       {m_data.slotsWidth, m_data.slotsHeight}};
        for (u32 i = 0; i < kPanels; ++i) {
            quads[i].m_width = sizes[i][0];
            quads[i].m_height = sizes[i][1];
        }
        m_quadsSized = true;
    }
    m_hudColours = ReadSectorBarrierColours(lua, sectorUpgrades, "NameHUDColours");
    ReadNameList(lua, sectorUpgrades, "TeamColourNames", m_teamNames);
    // Only a request: a hidden select keeps it until RenderMarkup runs while visible.
    for (RMLQuad2D& q : quads) q.m_reloadRequested = true;
}

void InGameVehicleSelect::SetActive(s32 teamId) {
    // The single & evaluates all three checks even after one fails, so each failed one is seen.
    const bool ok = tqVerifyMsg(0 <= teamId, "0 <= teamId") &
                    tqVerifyMsg(teamId < s32(m_teamNames.Length()), "teamId < (int)m_teamNames.Size()") &
                    tqVerifyMsg(teamId < s32(SectorBarrierColours::NUM_COLORS),
                                "teamId < (int)m_hudColours.NUM_COLORS");
    // A bad team does not stop the select from opening. The id is stored as it is, so whoever
    // indexes with team must check the range again, as Update does.
    if (!ok) tqLogWarn("InGameVehicleSelect", "Team %d has no name or colour: shown without them", teamId);
    visible = true;
    team = teamId;
}

// Null means nothing to draw: the select is hidden or the frame scope gave no memory.
const InGameVehicleSelectVisual* InGameVehicleSelect::Update(Scope& frameScope, const char* playerName) const {
    tqPROFILE_ZONE("InGameVehicleSelect_Update");
    if (!visible) return nullptr;
    InGameVehicleSelectVisual* out = frameScope.New<InGameVehicleSelectVisual>();
    if (!out) return nullptr;
    const InGameVehicleSelectData& d = m_data;
    // Centred on a 1920 by 1080 layout: a quadWidth of 800 gives a left edge of (1920 - 800) / 2 =
    // 560 and a right edge of 1360.
    out->draws[kMain] = PanelDraw(quads[kMain], (1920.0f - float(d.quadWidth)) * 0.5f,
                                  (1080.0f - float(d.quadHeight)) * 0.5f, d.quadWidth, d.quadHeight);
    out->draws[kInfo] = PanelDraw(quads[kInfo], d.infoLeft, d.infoTop, d.infoWidth, d.infoHeight);
    out->draws[kSlots] = PanelDraw(quads[kSlots], d.slotsLeft, d.slotsTop, d.slotsWidth, d.slotsHeight);
    out->data = d;
    for (u32 i = 0; i < SetHudAbilities::kSlots; ++i) {
        // Copied into the frame scope because SetAbilities may replace these strings while the
        // record is still in use.
        out->slotIcons[i] = CopyFrameText(frameScope, m_abilities.slotIcons[i].c_str());
        out->slotTexts[i] = CopyFrameText(frameScope, m_abilities.slotTexts[i].c_str());
    }
    out->playerName = CopyFrameText(frameScope, playerName);
    // Name and colour are checked apart, since the script decides how many names there are. With
    // four names, team 4 gets an empty name but still its colour if NUM_COLORS is above 4;
    // otherwise the record keeps its default colour.
    const bool named = team >= 0 && u32(team) < m_teamNames.Length();
    out->teamName = named ? CopyFrameText(frameScope, m_teamNames[u32(team)].c_str()) : "";
    if (team >= 0 && u32(team) < SectorBarrierColours::NUM_COLORS) out->teamColour = m_hudColours.colours[team];
    out->teamGame = m_teamGame ? 1 : 0;
    return out;
}

namespace {

// Only what the document holds is updated.
void SetColourOf(MarkupCache& cache, MarkupDocument* document, const char* id, const rde::string& colour) {
    if (MarkupElement* e = MarkupDocument::GetElementById(document, id)) cache.SetColor(e, colour);
}
void SetShown(MarkupCache& cache, MarkupDocument* document, const char* id, bool shown) {
    if (MarkupElement* e = MarkupDocument::GetElementById(document, id)) cache.SetElementVisible(e, shown);
}

}  // namespace

void InGameVehicleSelect::RenderMarkup(Scope& frameScope, MarkupDrawList& list, const InGameVehicleSelectVisual& v) {
    tqPROFILE_ZONE("InGameVehicleSelect_RenderMarkup");
    if (!visible) return;

    RMLQuad2D& main = quads[kMain];
    main.ReloadRML();
    if (MarkupDocument* document = main.m_document.Get()) {
        // Bound on each pass because ReloadRML may have put another document in place.
        m_mainMarkup.Bind(document);
        const rde::string colour = MarkupColourText(v.teamColour);
        m_mainMarkup.SetInnerRML(rde::string("player_name"), rde::string(v.playerName));
        SetColourOf(m_mainMarkup, document, "player_name", colour);
        if (v.teamGame) {
            rde::string teamText(v.teamName);
            teamText.append(" Team");
            m_mainMarkup.SetInnerRML(rde::string("team_name"), teamText);
            SetColourOf(m_mainMarkup, document, "team_name", colour);
        } else {
            for (const char* id : {"team_name", "back_icon", "back_prompt"}) SetShown(m_mainMarkup, document, id, false);
        }
        // Without a change the panel is not drawn again; the flag is cleared so that the next pass
        // starts fresh.
        if (m_mainMarkup.m_dirty) {
            m_mainMarkup.m_dirty = false;
            main.RenderMarkup(frameScope, list);
        }
    }

    // The info document is not edited: drawn once per load.
    RMLQuad2D& info = quads[kInfo];
    // Read before ReloadRML, which deals with the request. The pointer comparison below also
    // catches a document that changed without one.
    const bool infoReloaded = info.m_reloadRequested;
    info.ReloadRML();
    if (MarkupDocument* document = info.m_document.Get(); document && (infoReloaded || document != m_lastInfoDocument)) {
        m_lastInfoDocument = document;
        info.RenderMarkup(frameScope, list);
    }

    RMLQuad2D& slots = quads[kSlots];
    slots.ReloadRML();
    if (MarkupDocument* document = slots.m_document.Get()) {
        m_slotsMarkup.Bind(document);
        for (u32 n = 1; n <= SetHudAbilities::kSlots; ++n) {
            char id[16];
            // Element ids count from 1 and the arrays from 0: slot1_icon shows slotIcons[0].
            snprintf(id, sizeof(id), "slot%u_icon", n);
            if (MarkupElement* icon = MarkupDocument::GetElementById(document, id)) {
                const char* name = v.slotIcons[n - 1] ? v.slotIcons[n - 1] : "";
                if (name[0]) {
                    // The fixed markup takes 39 characters, which leaves room for a name of up to
                    // 120 before snprintf cuts the text.
                    char image[160];
                    snprintf(image, sizeof(image), "<img src = \"images/%s\" class = \"image\" />", name);
                    m_slotsMarkup.SetInnerRML(rde::string(id), rde::string(image));
                }
                // An empty name leaves the old image markup in place and only hides the element.
                m_slotsMarkup.SetElementVisible(icon, name[0] != 0);
            }
            snprintf(id, sizeof(id), "slot%u_text", n);
            m_slotsMarkup.SetInnerRML(rde::string(id), rde::string(v.slotTexts[n - 1] ? v.slotTexts[n - 1] : ""));
        }
        if (m_slotsMarkup.m_dirty) {
            m_slotsMarkup.m_dirty = false;
            slots.RenderMarkup(frameScope, list);
        }
    }
}

void InGameVehicleSelect::UpdateScene(const InGameVehicleSelectVisual& visual, const CameraData& camera,
                                      MenuRenderer* menu) {
    // Noted before the visibility check, so updates of a hidden select count too.
    m_sceneUpdates.Note(RenderTime(), camera.viewMask);
    if (!visible) return;
    for (u32 i = 0; i < kPanels; ++i) quads[i].UpdateScene(visual.draws[i], camera, menu);
}

void InGameVehicleSelect::SetAbilities(const HudAbilities& abilities) {
    // Copied first: the document texts below are then taken from m_abilities and not from the
    // caller's record.
    m_abilities = SetHudAbilities(abilities);
    // The SetHudAbilities constructor does not take the icon textures, so they are carried over
    // separately.
    for (u32 i = 0; i < SetHudAbilities::kSlots; ++i) abilityTextures[i] = abilities.iconTextures[i];
    quads[kInfo].SetDocument(m_abilities.infoRml.c_str());
    quads[kSlots].SetDocument(m_abilities.slotsRml.c_str());
    quads[kInfo].m_reloadRequested = true;
    quads[kSlots].m_reloadRequested = true;
}

}  // namespace tavik

tqREGISTER_TYPE(tavik::InGameVehicleSelectData);
