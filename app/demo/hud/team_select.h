#pragma once
// A local driver's team choice before the start of a team race: a panel
// centred on the canvas with his name and the red and blue buttons, in the
// colour of the chosen team. The menu's left and right pick the team; the
// scene opens the panel, takes the team and closes it.
//
// Threads: Update in the post-update, RenderMarkup in the markup pass, the
// quad's scene step on the render task; they share the visual Update makes.
#include "hud/select_common.h"
#include "menu/rml_quad_2d.h"
#include "tavik/core/types.h"
#include "tavik/rde/basic_string.h"
#include "ui/markup_cache.h"

namespace tavik {

class LuaState;
class LuaTableReference;
class MarkupDrawList;
class Scope;
struct MenuUserInput;

struct TeamSelectData {
    TVec4<float> unselectedColour{};  // the button of the team not chosen
    u32 width = 0;                     // texels, and pixels of the 1920 x 1080 canvas
    u32 height = 0;
};

struct TeamSelectVisual {
    RMLQuad2DVisual draw;
    TVec4<float> unselectedColour{};
    u32 width = 0;
    u32 height = 0;
    SectorBarrierColours hudColours;
    const char* name = "";  // in the frame scope
    s32 team = 0;
};

struct TeamSelect {
    static constexpr s32 MAX_TEAMS = 2;
    static constexpr const char* kDocument = "teamselect.rml";

    // uidata's "TeamSelect" and sectorupgrades' "NameHUDColours"; the quad is
    // made at the first load at the data's size and keeps it; its document is
    // loaded again at the next markup pass.
    void ReloadLua(Scope& scope, LuaState& lua, const LuaTableReference& uidata,
                   const LuaTableReference& sectorUpgrades);
    // While open: left alone picks red, right alone blue, both or neither
    // keep the choice (the presses are read, not taken); then the panel's
    // record in the frame scope. Null while closed.
    const TeamSelectVisual* Update(Scope& frameScope, const char* playerName, const MenuUserInput& menu);
    // While open: the name and the buttons in the team's colours; the
    // document rendered when that changed.
    void RenderMarkup(Scope& frameScope, MarkupDrawList& list, const TeamSelectVisual& visual);

    TeamSelectData m_data;
    SectorBarrierColours m_hudColours;
    RMLQuad2D quad{kDocument, 0, 0};
    bool m_quadSized = false;  // the first load gave the quad its size
    MarkupCache m_markupCache;
    s32 chosenTeam = 0;  // the player's own team until he picks another
    bool visible = false;
    bool exists = true;  // team races that allow it have one
};

}  // namespace tavik

tqREFLECT(tavik::TeamSelectData, "struct tavik::TeamSelectData", tqFIELD(unselectedColour), tqFIELD(width),
          tqFIELD(height), ::tavik::bind::LuaExposedWithTable());
