#pragma once
// Each player's reset control turned into vehicle resets and lap restarts:
// one row per vehicle, plus the hold time and respawn speeds the scripts
// give.
#include "vehicle/vehicle_physics.h"
#include "gameplay/component_ids.h"
#include "gameplay/frame_time_sample.h"
#include "gameplay/table.h"
#include "tavik/core/array.h"
#include "tavik/core/bind.h"
#include "tavik/core/replication/bitstream.h"
#include "tavik/core/typeinfo.h"
#include "tavik/lua/lua.h"
// The speed list as scripts hand it over.
#include "config/lua_array_names.h"

namespace tavik {

class PlayerSystem;
struct UserInputs;

// Reset requests of a vehicle; reset is the flag the trails read.
struct ResetComponent {
    GameVehicleId vehicle;
    bool resetRequested = false;       // the control is held this frame
    bool resetJustRequested = false;   // a reset was asked for this tick
    float resetRequestedTimer = 0.0f;  // seconds held; -1 after a rollback until released
    bool reset = false;                // the vehicle is being reset this frame
    bool cameraCut = false;
    bool rollbackRequested = false;
    u8 padding = 0;  // rows copy as 12 whole bytes
};
static_assert(sizeof(ResetComponent) == 12 && alignof(ResetComponent) == 4);

// What the reset HUD shows of a vehicle, at vehicle id - 1.
struct ResetData {
    float resetRequestedTimer = 0.0f;
    float restartLapHoldTime = 0.0f;
};

class ResetSystem : public Table<ResetComponent, ResetComponentId, ResetSystem> {
public:
    static constexpr u32 kNumResetSpeeds = 4;

    ResetSystem(Scope& scope, u32 capacity) : Table(scope, capacity) {}
    ResetSystem(Scope& scope, u32 capacity, bool restartLapAllowed, PlayerSystem* players)
        : Table(scope, capacity), m_restartLapAllowed(restartLapAllowed), m_players(players) {}
    // A copy in scope: the rows in the same slots, its own speed list.
    ResetSystem(Scope& scope, const ResetSystem& other);

    // "RestartLapHoldTime" of uidata. A value not above 0 is reported and the
    // previous one kept: a zero hold would roll back on every press.
    void ReloadLua(LuaState& lua, const LuaTableReference& uidata);
    // The scene object's "GetResetSpeeds", km/h, kept in m/s. A list of any
    // length but 4 is reported and the previous speeds kept.
    void Precache(LuaState& lua, const LuaTableReference& scene);
    // Respawn speed i in m/s; 0 while no list has been read, or for an
    // index outside it.
    float GetResetSpeed(u32 i) const;
    bool HasResetSpeeds() const { return m_resetSpeeds.Length() == kNumResetSpeeds; }

    // Per frame before the ticks: each row's held flag from the reset control
    // of the first player driving its vehicle; reset and camera cut cleared.
    void OnPreUpdate(const UserInputs& inputs);
    // The tick's lap-restart request of a row; false for an id outside the
    // table (reported).
    bool IsRollbackRequested(ResetComponentId id) const;

    // --- Pre-tick ---
    // Per tick: a held control counts its hold time; its release asks for a
    // reset, and holding it past the hold time asks for a lap restart (once,
    // until released).
    void PreTick(const FrameTimeSample& time);
    // ORs request into the row's reset flag and, when set, stores cameraCut.
    void SetReset(ResetComponentId id, bool request, bool cameraCut);

    // Per frame after the ticks: each row's hold timer and the hold time at
    // its vehicle's entry. resetData holds one entry per row slot; rows
    // whose vehicle has no entry are skipped (reported).
    void ExportVisualData(ArrayView<ResetData> resetData) const;

    // Respawn speeds in m/s, from the scene script's "GetResetSpeeds".
    ArrayData<float> m_resetSpeeds;
    bool m_restartLapAllowed = true;  // fixed at construction: no sector capture
    float m_restartLapHoldTime = 0.0f;  // "uidata"."RestartLapHoldTime", seconds
    PlayerSystem* m_players = nullptr;
};

// The row's whole-object writer: the vehicle in 16 bits, the flags in one
// bit each (a byte holding more is reported and cut), the hold timer in
// 8 bits over -1..1 (outside is reported and clamped; not a number is 0).
void WriteResetComponent(BitStream<1>& stream, const void* object, const bind::TypeBinding& type);

}  // namespace tavik

tqREFLECT(tavik::ResetComponent, "struct tavik::ResetComponent",
          tqFIELD(vehicle, ::tavik::bind::DataFormatIntRange(0, 65535, 16)),
          tqFIELD(resetRequested, ::tavik::bind::DataFormatRaw(1)),
          tqFIELD(resetJustRequested, ::tavik::bind::DataFormatRaw(1)),
          tqFIELD(resetRequestedTimer, ::tavik::bind::DataFormatFraction(-1.0f, 1.0f, 8)),
          tqFIELD(reset, ::tavik::bind::DataFormatRaw(1)), tqFIELD(cameraCut, ::tavik::bind::DataFormatRaw(1)),
          tqFIELD(rollbackRequested, ::tavik::bind::DataFormatRaw(1)), ::tavik::bind::RefuseDefault(),
          ::tavik::bind::SerializeCustom<&::tavik::WriteResetComponent>());
tqREFLECT(tavik::ResetSystem, "class tavik::ResetSystem", ::tavik::bind::RefuseDefault());
