#pragma once
// A loadout as the scripts' "GetLoadout" describes it: the ability names of
// its five slots (empty for an empty slot) and its two menu texts.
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
