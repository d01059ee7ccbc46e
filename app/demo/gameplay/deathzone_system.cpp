/*
 * Flags vehicles from their physics results: PreTick compares the touched triggers with the
 * track's death triggers, and the height with the band that ReadAltitudeBand loads. The row check
 * accepts a table only when every row names a valid vehicle.
 */
#include "gameplay/deathzone_system.h"

#include <cmath>

#include "gameplay/gameplay_hooks.h"
#include "track/track.h"
#include "vehicle/game_vehicle.h"

namespace tavik {

namespace {

// Matches by address, so both lists must point to the same trigger objects.
bool DeathzoneTouched(const rde::vector<PhysicsStaticTrigger*>& deathTriggers,
                      ArrayView<const PhysicsTrigger* const> touched) {
    for (const PhysicsStaticTrigger* death : deathTriggers)
        for (const PhysicsTrigger* t : touched)
            if (t == death) return true;
    return false;
}

}  // namespace

void DeathzoneSystem::PreTick(const GameVehicleSystem& vehicles) {
    for (DeathzoneComponent& c : *this) {
        const VehiclePhysicsResult* physics = vehicles.GetPhysicsResult(c.vehicle);
        if (!physics) continue;
        c.hitDeathzone = m_track && DeathzoneTouched(m_track->m_deathTriggers, physics->triggers);
        const float y = physics->transform[3].y;
        // A height exactly on a limit is still inside. NaN fails both comparisons, so it needs its
        // own test.
        c.despawn = y > m_tooHigh || y < m_tooLow || std::isnan(y);
    }
}

void DeathzoneSystem::ReadAltitudeBand(LuaState& lua, const LuaTableReference& rules) {
    m_tooHigh = ScriptGetRulesNumber(lua, rules, gameplay_hooks::kGetDeathTooHigh);
    m_tooLow = ScriptGetRulesNumber(lua, rules, gameplay_hooks::kGetDeathTooLow);
}

bool TableRowCheck<DeathzoneSystem>::Check(BitStreamBase&, DeathzoneSystem& system) {
    for (const DeathzoneComponent& c : system)
        if (!c.vehicle.IsValid()) return false;
    return true;
}

}  // namespace tavik

tqREGISTER_TYPE(tavik::DeathzoneComponent);
tqREGISTER_TYPE(tavik::DeathzoneSystem);
