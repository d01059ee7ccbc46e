#pragma once
// A loadout as the scripts' "GetLoadout" describes it: the ability names of
// its five slots (empty for an empty slot) and its two menu texts.
#include "tavik/core/bind.h"
#include "tavik/rde/basic_string.h"

namespace tavik {

struct LoadoutConfig {
    rde::string slot1;
    rde::string slot2;
    rde::string slot3;
    rde::string slot4;
    rde::string slotFusion;
    rde::string infoRML;
    rde::string slotsRML;
};

}  // namespace tavik

tqREFLECT(tavik::LoadoutConfig, "struct tavik::LoadoutConfig", tqFIELD(slot1), tqFIELD(slot2), tqFIELD(slot3),
          tqFIELD(slot4), tqFIELD(slotFusion), tqFIELD(infoRML), tqFIELD(slotsRML),
          ::tavik::bind::LuaExposedWithTable());

namespace tavik {
template <class T>
struct LuaRecord;
// Its texts are copied out of Lua (loadout_config_lua.cpp).
template <>
struct LuaRecord<LoadoutConfig> {
    static const bind::TypeBinding& Get();
};
}  // namespace tavik
