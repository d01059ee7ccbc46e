#include "script/game_lua_types.h"

#include "config/race_rules.h"
#include "game/components/user_input.h"
#include "gameplay/glider_system.h"
#include "render/aofx.h"
#include "tavik/input/control_icon_tracker.h"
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
    RegisterLuaType<AofxLayerProcess::Type>(L);
    RegisterLuaType<AofxBlurRadius::Type>(L);
    RegisterLuaType<AofxSampleCount::Type>(L);
    RegisterLuaType<AofxLayer>(L);
    RegisterLuaType<AofxParams>(L);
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

    // Air mode and hops: what the "physics" script hands the glider.
    RegisterLuaType<JumpConfig>(L);
    RegisterLuaType<HopConfig>(L);
    RegisterLuaType<DragEffect>(L);
    RegisterLuaType<WingEffect>(L);
}

}  // namespace tavik
