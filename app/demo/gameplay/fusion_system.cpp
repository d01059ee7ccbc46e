/*
 * Runs each fusion row through off, ignition delay and burning, and reports what should follow
 * from it. PreUpdate stores the frame's input and script parameters in the rows, and the ticks
 * after it read them from there. PreTick changes only the rows' own state; plasma costs, pushes,
 * ignitions, ability activations and sounds go back to the caller as lists. ExportVisualData then
 * copies the resulting state into the vehicle records.
 */
#include "gameplay/fusion_system.h"

#include "gameplay/controller_task.h"
#include "gameplay/booster_system.h"
#include "gameplay/plasma_system.h"
#include "gameplay/vehicle_data.h"
#include "tavik/core/profile.h"
#include "vehicle/game_vehicle.h"

namespace tavik {

// A controller with no user entry reads as not pressed, so a running fusion turns off at its next
// processed tick. When the script gives no parameters, hasParams is false and PreTick passes over
// the row.
void FusionSystem::PreUpdate(LuaState& lua, const LuaTableReference& physics, const UserInputs& inputs) {
    tqPROFILE_ZONE("Fusion");
    for (FusionComponent& c : *this) {
        const UserInputs::UserInput* user = inputs.FindUser(c.controllerId);
        c.fusionInput = user && user->vehicle.fusion.presses != 0;
        c.hasParams = ScriptGetFusionParams(lua, physics, c.fusionName.c_str(), c.params);
    }
}

FusionResults FusionSystem::PreTick(Scope& scope, const FrameTimeSample& time, const GameVehicleSystem& vehicles,
                                    const PlasmaSystem& plasmaSystem, const TrackAbilitySystem* abilities) {
    tqPROFILE_ZONE("Fusion");
    // A row adds at most one entry to each list per tick, so the table's capacity bounds them all.
    // The returned views point into scope and must be used before it ends.
    const u32 worstCase = Capacity();
    PlasmaRequest* requests = scope.Alloc<PlasmaRequest>(worstCase);
    VehicleForce* forces = scope.Alloc<VehicleForce>(worstCase);
    Ignition* ignitions = scope.Alloc<Ignition>(worstCase);
    TrackAbilityActivation* activations = scope.Alloc<TrackAbilityActivation>(worstCase);
    FusionResults::Audio* audio = scope.Alloc<FusionResults::Audio>(worstCase);
    u32 numResults = 0, numIgnitions = 0, numActivations = 0, numAudio = 0;
    const float dt = time.dt;

    for (FusionComponent& c : *this) {
        const PlasmaComponent* row = plasmaSystem.Find(c.plasmaComponent);
        const VehiclePhysicsResult* physics = vehicles.GetPhysicsResult(c.vehicle);
        // A skipped row keeps its whole state, timers and prevFusionInput included, and continues
        // from there once the data is back.
        if (!row || !c.hasParams || !physics) continue;
        const FusionParams& p = c.params;
        const TVec4<float>& fwd = physics->transform[2];
        const TVec3<float> forward{fwd.x, fwd.y, fwd.z};
        const float plasma = row->plasma;
        float burn = 0.0f;
        float impulse = 0.0f;
        const char* event = nullptr;
        bool ignited = false;

        if (c.isFusionOn) {
            if (c.fusionInput && plasma > FusionComponent::kMinPlasma) {
                const float held = c.fusionTime + dt;
                // The cap matches the 0 to 4 range in which the field is reflected.
                c.fusionTime = held < FusionComponent::kMaxFusionTime ? held : FusionComponent::kMaxFusionTime;
                // The tick that brings the timer to 0 does not burn yet. With a boostDelay of 0.1
                // and a dt of 0.05, two ticks after the ignition count down and the third burns.
                if (c.ignitionTimer > 0.0f) {
                    const float left = c.ignitionTimer - dt;
                    c.ignitionTimer = left > 0.0f ? left : 0.0f;
                } else {
                    const float t = BoostSpeedBlend(Dot(physics->velocity, forward), p.boostMaxSpeed);
                    const float s = 1.0f - t;
                    const float tickBurn = dt * (s * p.maxBurnSpeed + t * p.minBurnSpeed);
                    // The last plasma buys a matching share of the push: with a tickBurn of 0.02
                    // and 0.015 plasma left, the impulse is 75% of the full one.
                    burn = tickBurn < plasma ? tickBurn : plasma;
                    // A zero rate burns nothing and pushes nothing (no 0/0).
                    if (burn != 0.0f) impulse = burn / tickBurn * (s * p.maxBoostStr + t * p.minBoostStr) * dt;
                }
            } else {
                c.isFusionOn = false;
                // Input still held here means the plasma ran out; otherwise the player let go.
                event = c.fusionInput ? kShutdown : kTurnOff;
            }
        } else if (c.fusionInput) {
            // A linked ability is the only way to ignite its vehicle: with abilities null or the
            // row not found, the plain ignition below is not tried instead.
            if (abilities && c.trackAbility.IsValid()) {
                // An id of no row (a loadout change under way) cannot fire.
                if (const TrackAbilityComponent* ability = abilities->Find(c.trackAbility)) {
                    // The price is in plasma units, a hundredth of energyCost: a cost of 25
                    // becomes 0.25.
                    if (c.abilityCost == 0.0f) c.abilityCost = 0.01f * ability->desc.energyCost;
                    if (plasma >= c.abilityCost && abilities->CanActivate(time.time, c.trackAbility, true) >= 1.0f) {
                        if (tqVerifyMsg(numActivations < worstCase, "numActivations <= worstCase")) {
                            TrackAbilityActivation& a = activations[numActivations++];
                            a = TrackAbilityActivation();
                            a.ability = c.trackAbility;
                            a.vehicle = c.vehicle;
                        }
                        c.isFusionOn = true;
                        c.ignitionTimer = p.boostDelay;
                        burn = c.abilityCost;
                        ignited = true;
                    }
                }
            } else if (!c.trackAbility.IsValid() && plasma >= p.boostThreshold) {
                c.isFusionOn = true;
                c.fusionTime = 0.0f;
                c.ignitionTimer = p.boostDelay;
                burn = p.ignitionPenalty;
                ignited = true;
            }
            // Ignition is tried on every tick the input is held, but the failure sound plays only
            // on the tick of the press. Holding on after a shutdown therefore stays silent until
            // an ignition succeeds.
            if (ignited) event = kIgnitionSuccess;
            else if (!c.prevFusionInput) event = kIgnitionFail;
        }
        c.prevFusionInput = c.fusionInput;

        if (ignited && tqVerifyMsg(numIgnitions < worstCase, "numIgnitions <= worstCase"))
            ignitions[numIgnitions++] = Ignition{c.vehicle};
        // The request and its force share one index, so both are written or neither. On the
        // ignition tick the impulse is still 0, and the pair carries only the cost.
        if (burn != 0.0f && tqVerifyMsg(numResults < worstCase, "numResults <= worstCase")) {
            requests[numResults] = PlasmaRequest{c.plasmaComponent, -burn};
            VehicleForce& force = forces[numResults];
            force = VehicleForce();
            force.vehicle = c.vehicle;
            force.kind = VehicleForce::FusionImpulse;
            force.force = {forward.x * impulse, forward.y * impulse, forward.z * impulse, 0.0f};
            force.position = {0.0f, 0.0f, 0.0f, 0.0f};
            ++numResults;
        }
        if (event && tqVerifyMsg(numAudio < worstCase, "numAudio <= worstCase"))
            audio[numAudio++] = FusionResults::Audio{c.vehicle, event};
    }

    FusionResults results;
    results.plasma = ArrayView<PlasmaRequest>(requests, numResults);
    results.forces = ArrayView<VehicleForce>(forces, numResults);
    results.ignitions = ArrayView<Ignition>(ignitions, numIgnitions);
    results.activations = ArrayView<TrackAbilityActivation>(activations, numActivations);
    results.audio = ArrayView<FusionResults::Audio>(audio, numAudio);
    return results;
}

// Records of vehicles without a fusion row are left as they are.
void FusionSystem::ExportVisualData(ArrayView<VehicleData> records) const {
    tqPROFILE_ZONE("FusionSystem");
    for (const FusionComponent& c : *this) {
        if (!tqVerifyMsg(c.vehicle.IsValid(), "cp->vehicle")) continue;
        const u32 index = c.vehicle.Index();
        if (!tqVerifyMsg(index < records.Size(), "i<size")) continue;
        records[index].isFusionOn = c.isFusionOn;
        records[index].fusionTime = c.fusionTime;
    }
}

}  // namespace tavik

tqREGISTER_TYPE(tavik::FusionComponent);
tqREGISTER_TYPE(tavik::FusionSystem);
