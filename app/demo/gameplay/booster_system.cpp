/*
 * Turns a held boost input into paired energy requests and pushes for the vehicles. PreUpdate runs
 * per frame and leaves the input and a copy of the script's parameters on each row. PreTick
 * combines these with the energy, fusion and physics state as it stands, and builds its two lists
 * in the caller's scope. The isBoosting flag lives on from tick to tick and is what
 * ExportVisualData hands to the visuals. Both script getters go through one template, so the
 * fusion's parameters are fetched exactly as the booster's are.
 */
#include "gameplay/booster_system.h"

#include "gameplay/controller_task.h"
#include "gameplay/energy_system.h"
#include "gameplay/fusion_system.h"
#include "gameplay/vehicle_data.h"
#include "tavik/core/profile.h"
#include "tavik/lua/lua_call.h"
#include "vehicle/game_vehicle.h"

namespace tavik {

namespace {

constexpr const char* kGetBoostParamsPtr = "GetBoostParamsPtr";
constexpr const char* kGetFusionParamsPtr = "GetFusionParamsPtr";

// value means something only while found is true. The call starts from a default-built pair, so
// found stays false unless the callback obtains a pointer.
template <class Params>
struct FoundBoosterParams {
    Params value;
    bool found = false;
};

// Copied while the result is still on the stack, so nothing keeps a
// pointer into script memory.
template <class Params>
bool ScriptGetBoosterParams(LuaState& lua, const LuaTableReference& physics, const char* function, const char* name,
                     Params& out) {
    if (!lua.L || physics.Empty()) return false;
    const FoundBoosterParams<Params> got = LuaPCallResult<1>(
        lua, LuaTableKey(&physics, function), 1, FoundBoosterParams<Params>(),
        [](lua_State* L, int first, FoundBoosterParams<Params>& result, LuaErrorSink sink) {
            if (const Params* p = FetchLuaResultPointer<Params>(L, first, nullptr, sink)) {
                result.value = *p;
                result.found = true;
            }
        },
        name ? name : "");
    if (got.found) out = got.value;
    return got.found;
}

}  // namespace

bool ScriptGetBoostParams(LuaState& lua, const LuaTableReference& physics, const char* name, BoostParams& out) {
    return ScriptGetBoosterParams(lua, physics, kGetBoostParamsPtr, name, out);
}

bool ScriptGetFusionParams(LuaState& lua, const LuaTableReference& physics, const char* name, FusionParams& out) {
    return ScriptGetBoosterParams(lua, physics, kGetFusionParamsPtr, name, out);
}

void BoosterSystem::PreUpdate(LuaState& lua, const LuaTableReference& physics, const UserInputs& inputs) {
    tqPROFILE_ZONE("Booster");
    for (BoosterComponent& c : *this) {
        const UserInputs::UserInput* user = inputs.FindUser(c.controllerId);
        c.boostInput = user && user->vehicle.boost.presses != 0;
        // A failed lookup clears hasParams but leaves the last copy in params, so PreTick has to
        // test the flag and not the values.
        c.hasParams = ScriptGetBoostParams(lua, physics, c.boostName.c_str(), c.params);
    }
}

BoosterResults BoosterSystem::PreTick(Scope& scope, const FrameTimeSample& time, const GameVehicleSystem& vehicles,
                                      const EnergySystem& energy, const FusionSystem* fusion) {
    tqPROFILE_ZONE("Boost");
    // A row adds at most one entry to each list, so the table's capacity bounds both.
    const u32 worstCase = Capacity();
    EnergyRequest* requests = scope.Alloc<EnergyRequest>(worstCase);
    VehicleForce* forces = scope.Alloc<VehicleForce>(worstCase);
    const float dt = time.dt;
    u32 n = 0;
    for (BoosterComponent& c : *this) {
        const EnergyComponent* store = energy.Find(c.energyComponent);
        const VehiclePhysicsResult* physics = vehicles.GetPhysicsResult(c.vehicle);
        // A row skipped here keeps its isBoosting as it was, because the release further down is
        // not reached.
        if (!store || !c.hasParams || !physics) continue;
        const BoostParams& p = c.params;
        const TVec4<float>& fwd = physics->transform[2];
        const TVec3<float> forward{fwd.x, fwd.y, fwd.z};
        const float stored = store->energystore;
        const FusionComponent* f = fusion ? fusion->Find(c.fusionComponent) : nullptr;
        const bool fusing = f && f->isFusionOn;

        float cost = 0.0f;
        float impulse = 0.0f;
        if (c.boostInput && stored > 0.0f && !fusing) {
            // The threshold guards just the start. With a threshold of 20, a store of 25 ignites,
            // and the boost then runs on below 20 until the store is empty, the input is released
            // or the fusion is on. Any of these ends it, and the next start charges
            // ignitionPenalty again.
            if (!c.isBoosting && stored > p.boostThreshold) {
                c.isBoosting = true;
                cost = p.ignitionPenalty;
            }
            if (c.isBoosting) {
                const float t = BoostSpeedBlend(Dot(forward, physics->velocity), p.boostMaxSpeed);
                const float s = 1.0f - t;
                const float burn = c.burnMultplier * c.boostPartFactor * (s * p.maxBurnSpeed + t * p.minBurnSpeed);
                const float tickCost = dt * burn;
                if (tickCost != 0.0f) {
                    // The last burn is cut to what is stored and the push shrinks with it: a
                    // tickCost of 0.4 with 0.1 stored pays 0.1 and gives a quarter of the impulse.
                    // The test for zero above keeps this division defined.
                    const float paid = tickCost < stored ? tickCost : stored;
                    cost += paid;
                    impulse = c.boostMultplier * c.boostPartFactor * (s * p.maxBoostStr + t * p.minBoostStr) *
                              (paid / tickCost) * dt;
                }
            }
        } else {
            c.isBoosting = false;
        }
        // A request and its push are emitted together or not at all.
        if (cost == 0.0f || impulse == 0.0f) continue;
        if (!tqVerifyMsg(n < worstCase, "numResults <= worstCase")) break;
        requests[n] = EnergyRequest{c.energyComponent, -cost};
        VehicleForce& force = forces[n];
        force = VehicleForce();
        force.vehicle = c.vehicle;
        force.kind = VehicleForce::BoostImpulse;
        force.force = {forward.x * impulse, forward.y * impulse, forward.z * impulse, 0.0f};
        force.position = {0.0f, 0.0f, 0.0f, 0.0f};
        ++n;
    }
    return {ArrayView<EnergyRequest>(requests, n), ArrayView<VehicleForce>(forces, n)};
}

void BoosterSystem::ExportVisualData(ArrayView<VehicleData> records) const {
    tqPROFILE_ZONE("BoosterSystem");
    for (const BoosterComponent& c : *this) {
        if (VehicleData* out = VehicleRecord(records, c.vehicle)) out->isBoosting = c.isBoosting;
    }
}

}  // namespace tavik

tqREGISTER_TYPE(tavik::BoosterComponent);
tqREGISTER_TYPE(tavik::BoosterSystem);
