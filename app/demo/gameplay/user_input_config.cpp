#include "gameplay/user_input_config.h"

#include "tavik/core/assert.h"
#include "tavik/core/service_life.h"

namespace tavik {

UserInputConfig::UserInputConfig(Scope&, u32 players, JoystickDatabase& database, ArrayView<const u64> connected,
                                 rde::vector<u64>&)
    : m_players(players), m_database(&database) {
    internal::ReportServiceLife("UserInputConfig", this, true);
    if (!tqVerifyMsg(players >= 1 && players <= kMaxPlayers, "players >= 1 && players <= kMaxPlayers"))
        m_players = kMaxPlayers;
    SelectForDevices(connected);
}

UserInputConfig::~UserInputConfig() { internal::ReportServiceLife("UserInputConfig", this, false); }

void UserInputConfig::SelectForDevices(ArrayView<const u64> connected) {
    m_connected.clear();
    for (u64 id : connected) m_connected.push_back(id);
}

}  // namespace tavik
