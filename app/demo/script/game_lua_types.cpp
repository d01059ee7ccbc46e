/*
 * Holds the ordered table of types the game exposes to Lua and registers them with a Lua state.
 * The table stores getter functions rather than the type records themselves. Registration walks it
 * from front to back, calling each getter and passing the record it returns to the Lua glue. Code
 * that needs the list without registering anything can take a view of the same table, so both
 * routes see the same types in the same order.
 */
#include "script/game_lua_types.h"

#include "camera/camera_config.h"
#include "config/race_rules.h"
#include "gameplay/boost_params.h"
#include "gameplay/checkpoint_zone_reflect.h"
#include "gameplay/gameplay_hooks.h"
#include "gameplay/glider_system.h"
#include "gameplay/sector_upgrade_system.h"
#include "gameplay/track_effect_description.h"
#include "gameplay/track_effect_lua.h"
#include "gameplay/track_effect_system.h"
#include "gameplay/upgrades_system.h"
#include "gameplay/user_input.h"
#include "hud/control_icons_lua.h"
#include "hud/in_game_vehicle_select.h"
#include "hud/notifications.h"
#include "hud/popups.h"
#include "hud/race_billboards.h"
#include "hud/race_hud_widgets.h"
#include "hud/results_menu.h"
#include "hud/select_common.h"
#include "hud/team_select.h"
#include "gameplay/vehicle_hud_lua.h"
#include "menu/game_mode_select_menu.h"
#include "menu/hub_config.h"
#include "menu/hub_panel.h"
#include "menu/rml_quad.h"
#include "menu/vehicle_editor_menu_def.h"
#include "render/aofx.h"
#include "render/menu_config.h"
#include "render/pipeline_params.h"
#include "render/splash_screens.h"
#include "script/host_objects.h"
#include "track/trigger_collection_lua.h"
#include "script/value_types.h"
#include "tavik/core/math/vec2.h"
#include "tavik/input/control_icon_tracker.h"
#include "tavik/lua/lua_glue.h"
#include "tavik/lua/lua_scope.h"
#include "tavik/lua/lua_vectors.h"
#include "track/starting_line_reflect.h"
#include "track/track_cells.h"
#include "vehicle/car_config_lua.h"
#include "vehicle/cos_gradient.h"
#include "vehicle/loadout_config.h"
#include "vehicle/lua_vehicle.h"
#include "vehicle/vehicle_looks.h"

namespace tavik {

namespace {

// Gives every T a plain function of one common signature, so types with nothing else in common can
// sit in one array of function pointers. Each table entry instantiates it, which is why the
// headers that declare the types and their Lua records are included above. An entry need not come
// from this template: GameAssetNameRecord is listed directly, since a function with the matching
// signature is enough.
template <class T>
const bind::TypeBinding& GameRecordOf() {
    // The record is looked up when the getter is called, not when the table is built. The table
    // therefore holds just function addresses and can be constexpr, with no dependence on the
    // order in which other static objects are initialised.
    return LuaRecord<T>::Get();
}

// The game's order.
constexpr GameLuaTypeGetter kGameLuaTypes[] = {
    &GameRecordOf<Tavik>,
    &GameRecordOf<Scope>,
    &GameRecordOf<LuaScope>,
    &GameRecordOf<LuaVehicle>,
    &GameRecordOf<TriggerCollection>,
    &GameRecordOf<WetnessHacks>,
    &GameRecordOf<TVec2<float>>,
    &GameRecordOf<TVec3<float>>,
    &GameRecordOf<TVec4<float>>,
    &GameRecordOf<CosGradient>,
    &GameAssetNameRecord,
    &GameRecordOf<VehicleUserInput>,
    &GameRecordOf<BoostParams>,
    &GameRecordOf<FusionParams>,
    &GameRecordOf<ResultsData>,
    &GameRecordOf<ResultsDataCapture>,
    &GameRecordOf<ResultsDataTimeTrial>,
    &GameRecordOf<PopupData>,
    &GameRecordOf<NotificationData>,
    &GameRecordOf<NotificationFlashData>,
    &GameRecordOf<SectorBoxesHudData>,
    &GameRecordOf<SectorBoxesHudInputs>,
    &GameRecordOf<HubInfoAnimation>,
    &GameRecordOf<TorqueMultipliers>,
    &GameRecordOf<BoostMultipliers>,
    &GameRecordOf<BurnMultipliers>,
    &GameRecordOf<UpgradeCosts>,
    &GameRecordOf<SectorUpgradeCosts>,
    &GameRecordOf<SectorBarrierColours>,
    &GameRecordOf<TeamSelectData>,
    &GameRecordOf<InGameVehicleSelectData>,
    &GameRecordOf<VehicleEditorLoadoutSelectData>,
    &GameRecordOf<BuySectorOptions>,
    &GameRecordOf<OppositionPenaltyToOwners>,
    &GameRecordOf<OppositionPenalties>,
    &GameRecordOf<OwnerRates>,
    &GameRecordOf<VehicleHUDGroup>,
    &GameRecordOf<VehicleHudData>,
    &GameRecordOf<OppositionRates>,
    &GameRecordOf<OwnerBonuses>,
    &GameRecordOf<OppositionPenaltyOwnerPickups>,
    &GameRecordOf<HubMenuSetup>,
    &GameRecordOf<CurvedMenuSetup>,
    &GameRecordOf<HoloEdgeGlowSetup>,
    &GameRecordOf<RaceRules>,
    &GameRecordOf<TrackType::Type>,
    &GameRecordOf<GameRules>,
    &GameRecordOf<SectorUpgradeType>,
    &GameRecordOf<RRSectorInGameUpgrade>,
    &GameRecordOf<RREnergyBonus>,
    &GameRecordOf<RRCellCollection>,
    &GameRecordOf<KersConfig>,
    &GameRecordOf<WingEffect>,
    &GameRecordOf<DragEffect>,
    &GameRecordOf<HopConfig>,
    &GameRecordOf<JumpConfig>,
    &GameRecordOf<CheckpointZone>,
    &GameRecordOf<StartingLine>,
    &GameRecordOf<CameraConfig>,
    &GameRecordOf<SpoilerRotation>,
    &GameRecordOf<PlayerNameBillboardsData>,
    &GameRecordOf<VehicleInputSettings>,
    &GameRecordOf<VehicleLightsConfig>,
    &GameRecordOf<VehiclePaintConfig>,
    &GameRecordOf<HudConfig>,
    &GameRecordOf<TrackEffect::Type>,
    &GameRecordOf<TrackEffectShape::Type>,
    &GameRecordOf<TrackEffectDescription>,
    &GameRecordOf<TrackEffectConfig>,
    &GameRecordOf<CB_TrackCells>,
    &GameRecordOf<BloomLayer>,
    &GameRecordOf<BloomConfig>,
    &GameRecordOf<LoadoutConfig>,
    &GameRecordOf<AbilityConfig>,
    &GameRecordOf<CarConfig>,
    &GameRecordOf<MenuConfig>,
    &GameRecordOf<VehicleEditorMenuDef>,
    &GameRecordOf<HubLeagueMenuPanelData>,
    &GameRecordOf<HubLeagueMenuDef>,
    &GameRecordOf<SplashEffect>,
    &GameRecordOf<SplashConfig>,
    &GameRecordOf<HubSplashConfig>,
    &GameRecordOf<GamePadMenuConfig>,
    &GameRecordOf<HubHomeConfig>,
    &GameRecordOf<HubBestTimesConfig>,
    &GameRecordOf<ControlIcon>,
    &GameRecordOf<ControlIconTracker>,
    &GameRecordOf<AofxLayerProcess::Type>,
    &GameRecordOf<AofxBlurRadius::Type>,
    &GameRecordOf<AofxSampleCount::Type>,
    &GameRecordOf<AofxLayer>,
    &GameRecordOf<AofxParams>,
    &GameRecordOf<LinearCurveParams>,
    &GameRecordOf<ReinhardCurveParams>,
    &GameRecordOf<LogCurveParams>,
    &GameRecordOf<SCurveParams>,
    &GameRecordOf<S2CurveParams>,
    &GameRecordOf<FilmicCurveParams>,
    &GameRecordOf<TwisterCurveParams>,
    &GameRecordOf<TonemapParams>,
    &GameRecordOf<MotionBlurParams>,
};

}  // namespace

// The view points at the table itself, which has static storage, so it stays valid for the whole
// run and nothing is copied. Its length is taken from the array, so a new entry needs no count to
// be updated. Elements are getters: a reader calls element 0 to obtain the record for Tavik.
ArrayView<const GameLuaTypeGetter> GameLuaTypes() { return {kGameLuaTypes, u32(std::size(kGameLuaTypes))}; }

// Nothing here remembers which states were handled, so each call runs the full table against the L
// it is given.
void RegisterGameLuaTypes(lua_State* L) {
    // Order follows the table: Tavik first, then Scope, and MotionBlurParams last. Moving an entry
    // changes when its type is registered relative to the others.
    for (GameLuaTypeGetter record : kGameLuaTypes) RegisterType(L, record());
}

}  // namespace tavik
