#pragma once
// A vehicle's loadout: five ability slots (slot 1 to 4, then the fusion
// slot) read from the scripts by the loadout's name.
#include "gameplay/ability_config.h"
#include "tavik/lua/lua.h"
#include "tavik/rde/basic_string.h"

namespace tavik {

class Scope;

struct Loadout {
    static constexpr u32 kNumSlots = 5;

    // (Re)reads the slots from the script table "loadout"; without the table
    // the loadout stays as it is. The slots' texts are copied into scope.
    void Load(Scope& scope, LuaState& lua);

    AbilityConfig slots[kNumSlots];
    rde::string name;  // the key of "GetLoadout"
    rde::string infoRML;
    rde::string slotsRML;
};

}  // namespace tavik
