#pragma once
// The local players' controls configurations. Built once by the game
// systems after the first poll of the input devices, from the joystick
// database (its controller files) and the devices connected then.
#include "tavik/core/array.h"
#include "tavik/core/types.h"
#include "tavik/rde/vector.h"

namespace tavik {

class JoystickDatabase;
class Scope;

class UserInputConfig {
public:
    static constexpr u32 kMaxPlayers = 4;

    // unassigned: receives the connected devices no player's configuration
    // takes; the caller applies them when the list is not empty.
    UserInputConfig(Scope& scope, u32 players, JoystickDatabase& database, ArrayView<const u64> connected,
                    rde::vector<u64>& unassigned);
    ~UserInputConfig();
    UserInputConfig(const UserInputConfig&) = delete;
    UserInputConfig& operator=(const UserInputConfig&) = delete;

    // Chooses the configuration again for the devices now connected.
    void SelectForDevices(ArrayView<const u64> connected);

    u32 NumPlayers() const { return m_players; }
    ArrayView<const u64> ConnectedDevices() const { return {m_connected.data(), m_connected.size()}; }
    JoystickDatabase& Database() const { return *m_database; }

private:
    u32 m_players;
    JoystickDatabase* m_database;
    rde::vector<u64> m_connected;
};

}  // namespace tavik
