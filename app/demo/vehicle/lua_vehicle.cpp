/*
 * Lets scripts act on a vehicle through a handle that may outlive the vehicle's system. A system
 * registers itself and gets a serial; the handle stores that serial and the vehicle id, and
 * resolves both again on each action. When either no longer resolves, the action does nothing.
 */
#include "vehicle/lua_vehicle.h"

#include "tavik/core/thread/atomic.h"
#include "tavik/lua/bindlua.h"
#include "vehicle/game_vehicle.h"
#include "vehicle/vehicle_script.h"

namespace tavik {

namespace {
constinit VehicleSystemRegistry g_liveVehicleSystems;
// Incremented before use, so the first serial is 1 and 0 stays free to mean "no system".
constinit Atomic g_lastVehicleSystemSerial{0};
}  // namespace

VehicleSystemRegistry& LiveVehicleSystems() { return g_liveVehicleSystems; }

u32 VehicleSystemRegistry::Add(GameVehicleSystem& system) {
    FutexLock lock(m_lock);
    if (!tqVerifyMsg(m_count < kMaxSystems, "count < kMaxSystems")) return 0;
    const u32 serial = u32(++g_lastVehicleSystemSerial);
    m_entries[m_count++] = {serial, &system};
    return serial;
}

void VehicleSystemRegistry::Remove(u32 serial) {
    FutexLock lock(m_lock);
    for (u32 i = 0; i < m_count; ++i) {
        if (m_entries[i].serial == serial) {
            // The last entry fills the gap, so order is not kept: removing A from A, B, C leaves
            // C, B.
            m_entries[i] = m_entries[--m_count];
            return;
        }
    }
}

GameVehicleSystem* VehicleSystemRegistry::Find(u32 serial) {
    if (serial == 0) return nullptr;
    // The lock covers the search only; the returned pointer is used after it is released, which
    // relies on systems ending on the game thread.
    FutexLock lock(m_lock);
    for (u32 i = 0; i < m_count; ++i)
        if (m_entries[i].serial == serial) return m_entries[i].system;
    return nullptr;
}

u32 VehicleSystemRegistry::SerialOf(const GameVehicleSystem& system) {
    FutexLock lock(m_lock);
    for (u32 i = 0; i < m_count; ++i)
        if (m_entries[i].system == &system) return m_entries[i].serial;
    return 0;
}

VehicleSystemSerial::VehicleSystemSerial(GameVehicleSystem& system, VehicleSystemRegistry& registry)
    : m_registry(&registry), m_serial(registry.Add(system)) {}

VehicleSystemSerial::~VehicleSystemSerial() {
    // The serial is 0 when the registry was full, and then there is no entry to remove.
    if (m_serial) m_registry->Remove(m_serial);
}

// For an unregistered system SerialOf gives 0, which Find answers with null, so the handle stays
// inert.
LuaVehicle::LuaVehicle(GameVehicleSystem& system, GameVehicleId id, VehicleSystemRegistry& registry)
    : m_registry(&registry), m_systemSerial(registry.SerialOf(system)), m_id(id) {}

GameVehicleSystem* LuaVehicle::LiveSystem() const {
    if (!m_id.IsValid()) return nullptr;
    GameVehicleSystem* system = m_registry->Find(m_systemSerial);
    return system && system->IsLive(m_id) ? system : nullptr;
}

void LuaVehicle::Spawn(const Mat4& transform) {
    if (GameVehicleSystem* system = LiveSystem()) system->SpawnVehicle(m_id, transform);
}

void LuaVehicle::Reset() {
    // Find's result is used unchecked because LiveSystem has just confirmed that the row is live.
    if (GameVehicleSystem* system = LiveSystem()) system->Find(m_id)->ResetDriverState();
}

void LuaVehicle::SetActive(bool active) {
    if (GameVehicleSystem* system = LiveSystem()) system->SetVehicleActive(m_id, active, active);
}

void LuaVehicle::DespawnNearbyAi(TrafficAi&) {}

int LuaVehicle::LuaBump(lua_State* L) {
    LuaCheckArgCount(L, 1);
    const int selfType = lua_type(L, 1);
    if (selfType != LUA_TUSERDATA && selfType != LUA_TLIGHTUSERDATA)
        LuaArgTypeError(L, 1, TypeName<LuaVehicle>::Get(), lua_typename(L, selfType), nullptr);
    LuaVehicle* self = FetchLuaPointer<LuaVehicle>(L, 1, lua_type(L, 1));
    // luaL_argerror does not return, so self is non-null below.
    if (!self) luaL_argerror(L, 1, lua_texts::kNullSelf);
    self->Bump(L);
    return 0;
}

void LuaVehicle::Bump(lua_State* L) {
    GameVehicleSystem* system = LiveSystem();
    // A script may call from a coroutine, so the state is looked up by its main thread rather than
    // by L itself.
    LuaState* lua = L ? LuaStates().Find(LuaMainThread(L)) : nullptr;
    if (!system || !lua) return;
    if (const LuaTableReference* script = system->GetScript(m_id).first) ScriptVehicleOnBump(*lua, *script);
}

}  // namespace tavik

tqREGISTER_TYPE(tavik::LuaVehicle);
