#pragma once
// The players both upgrade menus give an entry to: the local drivers with a
// vehicle, in slot order. The input step and the export must walk the same
// set, or a driver's state would show on another driver's vehicle.
#include "gameplay/player_system.h"

namespace tavik {

// fn(player index, player row, entry index) for each local driver while the
// entry index is below numEntries.
template <typename Fn>
void ForEachUpgradeMenuDriver(const PlayerSystem& players, u32 numEntries, Fn&& fn) {
    u32 entry = 0;
    for (u32 i = 0; i < players.NumPlayers() && entry < numEntries; ++i) {
        if (!players.IsLocalDriver(int(i))) continue;
        fn(int(i), *players.GetPlayer(int(i)), entry);
        ++entry;
    }
}

}  // namespace tavik
