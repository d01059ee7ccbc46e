#include "script/game_lua_types.h"

#include "camera/camera_config.h"
#include "config/race_rules.h"
#include "gameplay/user_input.h"
#include "gameplay/checkpoint_zone_reflect.h"
#include "gameplay/upgrades_system.h"
#include "hud/notifications.h"
#include "hud/popups.h"
#include "hud/race_billboards.h"
#include "hud/race_hud_widgets.h"
#include "hud/results_menu.h"
#include "hud/vehicle_hud_lua.h"
#include "menu/hub_config.h"
#include "gameplay/boost_params.h"
#include "gameplay/track_effect_lua.h"
#include "gameplay/glider_system.h"
#include "render/aofx.h"
#include "render/pipeline_params.h"
#include "tavik/input/control_icon_tracker.h"
#include "track/starting_line_reflect.h"
#include "track/track_cells.h"
#include "tavik/lua/lua_glue.h"
#include "tavik/lua/lua_vectors.h"
#include "vehicle/car_config_lua.h"
#include "vehicle/lua_vehicle.h"
#include "vehicle/vehicle_looks.h"

namespace tavik {

void RegisterGameLuaTypes(lua_State* L) {
    RegisterLuaType<GameRules>(L);
    RegisterLuaType<TrackType::Type>(L);
    RegisterLuaType<SectorUpgradeType>(L);
    RegisterLuaType<RRCellAccess>(L);
    // The race rules and the hub's records.
    RegisterHubLuaTypes(L);
    RegisterVehicleHudLuaTypes(L);
    RegisterRaceHudWidgetTypes(L);
    RegisterLuaType<CameraConfig>(L);
    RegisterLuaType<AofxLayerProcess::Type>(L);
    RegisterLuaType<AofxBlurRadius::Type>(L);
    RegisterLuaType<AofxSampleCount::Type>(L);
    RegisterType(L, LuaRecord<AofxLayer>::Get());
    RegisterType(L, LuaRecord<AofxParams>::Get());
    RegisterLuaType<CB_TrackCells>(L);
    RegisterLuaType<ControlIconList>(L);
    RegisterLuaType<ControlIconTracker>(L);
    RegisterLuaType<VehicleUserInput>(L);

    RegisterLuaType<AssetName>(L);

    RegisterLuaType<TVec4<float>>(L);
    RegisterLuaType<TVec3<float>>(L);
    RegisterLuaType<CosGradient>(L);
    RegisterLuaType<LuaVehicle>(L);
    RegisterType(L, LuaRecord<CarConfig>::Get());
    RegisterLuaType<VehiclePaintConfig>(L);
    RegisterLuaType<VehicleLightsConfig>(L);
    RegisterLuaType<SpoilerRotation>(L);
    RegisterLuaType<CheckpointZone>(L);
    RegisterLuaType<StartingLine>(L);

    // The vehicle upgrades' configuration records.
    RegisterLuaType<UpgradeCosts>(L);
    RegisterLuaType<TorqueMultipliers>(L);
    RegisterLuaType<BoostMultipliers>(L);
    RegisterLuaType<BurnMultipliers>(L);
    RegisterLuaType<KersConfig>(L);

    // Track effects: the two enumerations, what an ability lays, the tuning.
    RegisterLuaType<TrackEffect::Type>(L);
    RegisterLuaType<TrackEffectShape::Type>(L);
    RegisterTrackEffectLuaTypes(L);

    // Air mode and hops: what the "physics" script hands the glider.
    RegisterLuaType<JumpConfig>(L);
    RegisterLuaType<HopConfig>(L);
    RegisterLuaType<DragEffect>(L);
    RegisterLuaType<WingEffect>(L);
    // The booster's and the fusion's tuning, handed out by pointer.
    RegisterLuaType<BoostParams>(L);
    RegisterLuaType<FusionParams>(L);
    // The results menu's layouts.
    RegisterLuaType<ResultsData>(L);
    RegisterLuaType<ResultsDataTimeTrial>(L);
    RegisterLuaType<ResultsDataCapture>(L);
    // The popups' and notifications' looks.
    RegisterPopupLuaTypes(L);
    RegisterPlayerNameBillboardsLuaTypes(L);
    RegisterLuaType<NotificationData>(L);
    RegisterLuaType<NotificationFlashData>(L);

    // The render pipeline's parameter records.
    RegisterLuaType<BloomLayer>(L);
    RegisterLuaType<BloomConfig>(L);
    RegisterLuaType<LinearCurveParams>(L);
    RegisterLuaType<ReinhardCurveParams>(L);
    RegisterLuaType<LogCurveParams>(L);
    RegisterLuaType<FilmicCurveParams>(L);
    RegisterLuaType<SCurveParams>(L);
    RegisterLuaType<S2CurveParams>(L);
    RegisterLuaType<TwisterCurveParams>(L);
    RegisterType(L, LuaRecord<TonemapParams>::Get());
    RegisterType(L, LuaRecord<MotionBlurParams>::Get());
}

}  // namespace tavik
