#pragma once
// The menus the scene shows a player over a race (team select, in-game
// vehicle select, PIN entry), as the gameplay's pre-update steers them. The
// scene implements it; tests and tools pass none.
#include "tavik/core/types.h"

namespace tavik {

class PlayerMenus {
public:
    // Its team select, in-game vehicle select or PIN entry is shown.
    virtual bool IsPlayerInMenu(int player) const = 0;
    virtual bool IsVehicleSelectOpen(int player) const = 0;
    // The team chosen in the player's team select (-1 for none), which closes.
    virtual s32 TakeSelectedTeam(int player) = 0;
    virtual bool IsTeamSelectOpen(int player) const = 0;
    virtual void OpenTeamSelect(int player) = 0;
    virtual void SetVehicleSelectActive(int player, bool active) = 0;

protected:
    ~PlayerMenus() = default;
};

}  // namespace tavik
