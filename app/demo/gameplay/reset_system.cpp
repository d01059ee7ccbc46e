/*
 * Turns the reset control into two kinds of request, a vehicle reset or a lap restart. Once a
 * frame OnPreUpdate samples the control into resetRequested; PreTick then advances
 * resetRequestedTimer and raises request flags that last one tick. The timer carries the state
 * between ticks: 0 idle, positive while held, -1 once a restart was asked for. SetReset marks the
 * row as being reset until the next OnPreUpdate clears it. Scripts supply the hold time and the
 * respawn speeds.
 */
#include "gameplay/reset_system.h"

#include <cmath>

#include "core/replication/replication_texts.h"
#include "gameplay/controller_task.h"
#include "gameplay/player_system.h"
#include "tavik/core/assert.h"
#include "tavik/core/log.h"
#include "tavik/core/profile.h"
#include "tavik/lua/lua_call.h"
#include "vehicle/vehicle_records_stream.h"

namespace tavik {

namespace {

constexpr const char* kRestartLapHoldTimeFn = "RestartLapHoldTime";
constexpr const char* kGetResetSpeedsFn = "GetResetSpeeds";
// The single-precision constant nearest 1/3.6.
constexpr float kResetKmhToMs = 0.2777778f;
// The hold timer on the wire: 8 bits over -1..1.
constexpr ExactRange kResetTimerRange{{-1, 1}, {1, 1}, 8};

}  // namespace

// Both copies point at the same PlayerSystem. An empty speed list is left unallocated, so
// HasResetSpeeds stays false in the copy.
ResetSystem::ResetSystem(Scope& scope, const ResetSystem& other)
    : Table(scope, other),
      m_restartLapAllowed(other.m_restartLapAllowed),
      m_restartLapHoldTime(other.m_restartLapHoldTime),
      m_players(other.m_players) {
    if (other.m_resetSpeeds.Length()) {
        m_resetSpeeds.Allocate(other.m_resetSpeeds.Length(), MemoryTag());
        for (u32 i = 0; i < other.m_resetSpeeds.Length(); ++i) m_resetSpeeds[i] = other.m_resetSpeeds[i];
    }
}

void ResetSystem::ReloadLua(LuaState& lua, const LuaTableReference& uidata) {
    // Read into a local first, so a refused value never reaches the member; not-a-number fails the
    // comparison too.
    const float hold = LuaPCallFloat<0>(lua, LuaTableKey(&uidata, kRestartLapHoldTimeFn));
    if (tqVerifyMsg(0.0f < hold, "0.0f < m_restartLapHoldTime")) m_restartLapHoldTime = hold;
}

void ResetSystem::Precache(LuaState& lua, const LuaTableReference& scene) {
    ArrayData<float> speeds = LuaPCallResult<1>(
        lua, LuaTableKey(&scene, kGetResetSpeedsFn), 1, ArrayData<float>(),
        [](lua_State* L, int first, ArrayData<float>& out, LuaErrorSink sink) {
            FetchLuaArray(L, first, out, sink, [](lua_State* S, int i, float& v, LuaErrorSink s) {
                FetchLuaValue<float>(S, i, lua_type(S, i), v, nullptr, s);
            });
        },
        scene);
    // Checked and converted while still local, so m_resetSpeeds never holds a short list or km/h:
    // a scripted 90 ends up as about 25 m/s.
    if (!tqVerifyMsg(speeds.Length() == kNumResetSpeeds, "m_resetSpeeds.length == 4")) return;
    for (float& v : speeds) v *= kResetKmhToMs;
    m_resetSpeeds = std::move(speeds);
}

float ResetSystem::GetResetSpeed(u32 i) const { return i < m_resetSpeeds.Length() ? m_resetSpeeds[i] : 0.0f; }

void ResetSystem::OnPreUpdate(const UserInputs& inputs) {
    tqPROFILE_ZONE("CheckpointReset");
    for (ResetComponent& c : *this) {
        c.reset = false;
        c.cameraCut = false;
        // Cleared before the lookups, so every early continue reads as a released control. A
        // vehicle that loses its player mid-hold therefore counts as released at the next PreTick.
        c.resetRequested = false;
        if (!m_players) continue;
        int player = -1;
        if (!m_players->FindPlayerByVehicle(c.vehicle, player)) continue;
        const s32 input = m_players->GetInputIndex(player);
        if (input < 0) continue;
        const UserInputs::UserInput* user = inputs.FindUser(input);
        c.resetRequested = user && user->vehicle.reset.presses != 0;
    }
}

void ResetSystem::PreTick(const FrameTimeSample& time) {
    for (ResetComponent& c : *this) {
        c.resetJustRequested = false;
        c.rollbackRequested = false;
        if (!c.resetRequested) {
            // A release after a lap restart (timer -1) asks for nothing more.
            if (c.resetRequestedTimer > 0.0f) c.resetJustRequested = true;
            c.resetRequestedTimer = 0.0f;
            continue;
        }
        // Release stores exactly 0, which makes this comparison a reliable test for the first held
        // tick. Where lap restarts are not allowed the timer stays at this first dt, still
        // positive, so letting go asks for a reset.
        if (c.resetRequestedTimer == 0.0f) {
            c.resetRequestedTimer = time.dt;
        } else if (m_restartLapAllowed && c.resetRequestedTimer >= 0.0f) {
            c.resetRequestedTimer += time.dt;
            // No hold time read yet: no lap restarts, rather than one per press.
            if (m_restartLapHoldTime > 0.0f && c.resetRequestedTimer > m_restartLapHoldTime) {
                // With a hold time of 0.5 and dt 0.125, the fourth held tick reaches 0.5 and is
                // not above it; the fifth reaches 0.625 and lands here. The -1 fails the >= 0 test
                // above, so holding on changes nothing.
                c.resetJustRequested = true;
                c.rollbackRequested = true;
                c.resetRequestedTimer = -1.0f;
            }
        }
    }
}

void ResetSystem::SetReset(ResetComponentId id, bool request, bool cameraCut) {
    ResetComponent* c = Find(id);
    if (!c) return;
    // A false request cannot cancel an earlier true one; among several true requests the last
    // decides cameraCut.
    c->reset = c->reset || request;
    if (request) c->cameraCut = cameraCut;
}

bool ResetSystem::IsRollbackRequested(ResetComponentId id) const {
    const ResetComponent* c = At(id);
    return c && c->rollbackRequested;
}

void ResetSystem::ExportVisualData(ArrayView<ResetData> resetData) const {
    tqPROFILE_ZONE("ResetSystem");
    tqAssertMsg(resetData.Size() == Capacity(), "resetData.Size() == Capacity()");
    for (const ResetComponent& c : *this) {
        if (!tqVerifyMsg(c.vehicle.IsValid(), "c->vehicle")) continue;
        // The entry follows the vehicle, not the row's slot, so matching sizes alone do not prove
        // the index fits.
        const u32 i = c.vehicle.Index();
        if (!tqVerifyMsg(i < resetData.Size(), "i<size")) continue;
        resetData[i] = {c.resetRequestedTimer, m_restartLapHoldTime};
    }
}

void WriteResetComponent(BitStream<1>& stream, const void* object, const bind::TypeBinding&) {
    const ResetComponent& c = *static_cast<const ResetComponent*>(object);
    RecordWriter w(stream);
    w.Bits(c.vehicle.Value(), 16);
    w.Flag("resetRequested", c.resetRequested);
    w.Flag("resetJustRequested", c.resetJustRequested);
    float timer = c.resetRequestedTimer;
    // Clamping has no sensible answer for not-a-number, so it is replaced before the range write.
    // Only the local changes; the row keeps its timer.
    if (!std::isfinite(timer)) {
        tqLogWarn(tqREPLICATION_CHANNEL, tqREPLICATION_TEXT_FLOAT_RANGE, "resetRequestedTimer", double(timer), -1.0,
                  1.0);
        timer = 0.0f;
    }
    w.Range("resetRequestedTimer", kResetTimerRange, timer);
    w.Flag("reset", c.reset);
    w.Flag("cameraCut", c.cameraCut);
    w.Flag("rollbackRequested", c.rollbackRequested);
    w.End();
}

}  // namespace tavik

tqREGISTER_TYPE(tavik::ResetComponent);
tqREGISTER_TYPE(tavik::ResetSystem);
