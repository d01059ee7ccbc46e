#pragma once
// LuaVehicle: the handle by which scripts act on one game vehicle. The game
// makes handles and passes them to scripts; scripts may copy them but not
// make one from nothing.
//
// Scripts can keep a copy past the scene that made it, so a handle holds no
// pointer to its vehicle system: it holds the system's serial and looks the
// system up among the live ones. A handle whose system has ended, or whose
// id is 0 or names no row, does nothing.
//
// Threads: the game thread, which makes and ends the scenes and runs their
// scripts.
#include "vehicle/vehicle_physics.h"
#include "tavik/gx/gx_lua.h"
#include "tavik/core/bind.h"
#include "tavik/core/math/mat4.h"
#include "tavik/core/thread/futex.h"
#include "tavik/core/types.h"

struct lua_State;

namespace tavik {

class GameVehicleSystem;
class TrafficAi;

// The vehicle systems alive in the process, by serial. Serials come from one
// process-wide counter and are never reused, so a serial outlives its system
// safely. The process has one (LiveVehicleSystems()); a test may use its own.
class VehicleSystemRegistry {
public:
    static constexpr u32 kMaxSystems = 16;
    constexpr VehicleSystemRegistry() = default;
    VehicleSystemRegistry(const VehicleSystemRegistry&) = delete;
    VehicleSystemRegistry& operator=(const VehicleSystemRegistry&) = delete;

    // A new serial for system; 0 (no system) when the registry is full.
    u32 Add(GameVehicleSystem& system);
    void Remove(u32 serial);
    // Null for a serial whose system has ended, and for 0.
    GameVehicleSystem* Find(u32 serial);
    u32 SerialOf(const GameVehicleSystem& system);

private:
    struct Entry {
        u32 serial;
        GameVehicleSystem* system;
    };
    Futex m_lock;
    u32 m_count = 0;
    Entry m_entries[kMaxSystems] = {};
};
VehicleSystemRegistry& LiveVehicleSystems();

// A vehicle system's entry in the registry for as long as this object lives
// (held by the system, so the entry ends with it).
class VehicleSystemSerial {
public:
    explicit VehicleSystemSerial(GameVehicleSystem& system, VehicleSystemRegistry& registry = LiveVehicleSystems());
    ~VehicleSystemSerial();
    VehicleSystemSerial(const VehicleSystemSerial&) = delete;
    VehicleSystemSerial& operator=(const VehicleSystemSerial&) = delete;

    u32 Get() const { return m_serial; }

private:
    VehicleSystemRegistry* m_registry;
    u32 m_serial;
};

class LuaVehicle {
public:
    // system must hold a VehicleSystemSerial in registry (else the handle
    // does nothing).
    LuaVehicle(GameVehicleSystem& system, GameVehicleId id, VehicleSystemRegistry& registry = LiveVehicleSystems());
    LuaVehicle(const LuaVehicle&) = default;
    LuaVehicle& operator=(const LuaVehicle&) = default;

    // Places the vehicle at transform and makes it active, visual and physics.
    void Spawn(const Mat4& transform);
    // The driver widgets, the collision timer and both reset flags.
    void Reset();
    void SetActive(bool active);
    GameVehicleId Id() const { return m_id; }
    // Kept for the scripts that call it; the traffic is left as it is.
    void DespawnNearbyAi(TrafficAi& traffic);

    // The vehicle script object's "OnBump", run on the Lua state L.
    void Bump(lua_State* L);
    // Its script entry: the calling state.
    static int LuaBump(lua_State* L);

    u32 SystemSerial() const { return m_systemSerial; }
    VehicleSystemRegistry* Registry() const { return m_registry; }

private:
    // The system when it lives and holds the row; null otherwise.
    GameVehicleSystem* LiveSystem() const;

    VehicleSystemRegistry* m_registry;
    u32 m_systemSerial;
    GameVehicleId m_id;
};

}  // namespace tavik

tqTYPE_NAME(tavik::TrafficAi, "class tavik::TrafficAi");
tqREFLECT(tavik::LuaVehicle, "class tavik::LuaVehicle", tqMETHOD(Spawn), tqMETHOD(Reset), tqMETHOD(SetActive),
          tqMETHOD_LUA(Bump, &tavik::LuaVehicle::LuaBump), tqMETHOD(Id), tqMETHOD(DespawnNearbyAi),
          bind::RefuseDefault(), bind::LuaStrictSelf(), bind::LuaExposed());
