#pragma once
// A local driver's vehicle choice before the start: the main panel (his
// name, in a team race his team), the info panel of the document the game
// names, and the slots panel with the five ability slots of his vehicle.
// The scene opens it for a team and closes it on the player's confirm.
//
// Threads: Update in the post-update, RenderMarkup in the markup pass,
// UpdateScene on the render task; the abilities are handed over by the
// render data between frames.
#include "hud/select_common.h"
#include "menu/rml_quad_2d.h"
#include "render/render_time.h"
#include "tavik/core/array.h"
#include "tavik/core/types.h"
#include "tavik/rde/basic_string.h"
#include "ui/markup_cache.h"

namespace tavik {

class LuaState;
class LuaTableReference;
class MarkupDocument;
class MarkupDrawList;
class MenuRenderer;
class Scope;
struct CameraData;
struct HudAbilities;

struct InGameVehicleSelectData {
    u32 quadWidth = 0, quadHeight = 0;  // the main panel, centred
    float infoLeft = 0.0f, infoTop = 0.0f;
    u32 infoWidth = 0, infoHeight = 0;
    float slotsLeft = 0.0f, slotsTop = 0.0f;
    u32 slotsWidth = 0, slotsHeight = 0;
};

// The latest abilities of a local vehicle, kept past their frame.
struct SetHudAbilities {
    static constexpr u32 kSlots = 5;
    SetHudAbilities() = default;
    // The frame's record: null texts are empty.
    explicit SetHudAbilities(const HudAbilities& from);
    u16 vehicle = 0;  // vehicle index + 1
    u16 abilities[kSlots] = {};
    rde::string slotIcons[kSlots];
    rde::string slotTexts[kSlots];
    rde::string infoRml;
    rde::string slotsRml;
};

struct InGameVehicleSelectVisual {
    RMLQuad2DVisual draws[3];  // main, info, slots
    InGameVehicleSelectData data;
    // Texts in the frame scope.
    const char* slotIcons[SetHudAbilities::kSlots] = {};
    const char* slotTexts[SetHudAbilities::kSlots] = {};
    const char* playerName = "";
    const char* teamName = "";
    TVec4<float> teamColour{};
    s32 teamGame = 0;
};

struct InGameVehicleSelect {
    static constexpr const char* kMainDocument = "InGameVehicleSelect.rml";
    static constexpr const char* kInfoDocument = "LoadoutInfo_Track.rml";
    static constexpr const char* kSlotsDocument = "LoadoutSlots.rml";
    enum Panel : u32 { kMain, kInfo, kSlots, kPanels };

    // uidata's "InGameVehicleSelect", sectorupgrades' "NameHUDColours" and
    // "TeamColourNames"; the panels get their sizes at the first load; all
    // three documents load again at the next markup pass.
    void ReloadLua(Scope& scope, LuaState& lua, const LuaTableReference& uidata,
                   const LuaTableReference& sectorUpgrades);
    // Opens it for the team. A team without a name or a colour is reported
    // and opens with an empty name and no colour.
    void SetActive(s32 teamId);
    // While open, the three panels' records and texts in the frame scope;
    // null while closed.
    const InGameVehicleSelectVisual* Update(Scope& frameScope, const char* playerName) const;
    // While open: the main panel's name and team, the info panel once per
    // new document, the slots' icons and texts.
    void RenderMarkup(Scope& frameScope, MarkupDrawList& list, const InGameVehicleSelectVisual& visual);
    // While open, the three panels with the visual's records.
    void UpdateScene(const InGameVehicleSelectVisual& visual, const CameraData& camera, MenuRenderer* menu);
    // The vehicle's abilities: the info and slots panels load their named
    // documents at the next markup pass.
    void SetAbilities(const HudAbilities& abilities);

    InGameVehicleSelectData m_data;
    SectorBarrierColours m_hudColours;
    ArrayData<rde::string> m_teamNames;
    RMLQuad2D quads[kPanels] = {{kMainDocument, 0, 0}, {kInfoDocument, 0, 0}, {kSlotsDocument, 0, 0}};
    bool m_quadsSized = false;
    MarkupCache m_mainMarkup;
    MarkupCache m_slotsMarkup;
    const MarkupDocument* m_lastInfoDocument = nullptr;
    SetHudAbilities m_abilities;
    s32 team = -1;  // -1 until opened
    bool visible = false;
    bool m_teamGame = false;
    bool exists = true;  // races that allow it have one
    u32 abilityTextures[SetHudAbilities::kSlots] = {};
    SceneUpdateRecord m_sceneUpdates;
};

}  // namespace tavik

tqREFLECT(tavik::InGameVehicleSelectData, "struct tavik::InGameVehicleSelectData", tqFIELD(quadWidth),
          tqFIELD(quadHeight), tqFIELD(infoLeft), tqFIELD(infoTop), tqFIELD(infoWidth), tqFIELD(infoHeight),
          tqFIELD(slotsLeft), tqFIELD(slotsTop), tqFIELD(slotsWidth), tqFIELD(slotsHeight),
          ::tavik::bind::LuaExposedWithTable());
