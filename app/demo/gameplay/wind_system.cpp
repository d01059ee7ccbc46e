/*
 * Turns the distance between vehicles and the wind sources into wind strength, energy and push.
 * PreTick finds the nearest source for each row, stores the strength by table slot and returns
 * energy requests and impulses for the caller to apply; both arrays live in the scope it was
 * given. ExportVisualData later copies the stored strengths into the vehicles' visual records.
 */
#include "gameplay/wind_system.h"

#include <algorithm>
#include <cmath>

#include "gameplay/energy_system.h"
#include "gameplay/vehicle_data.h"
#include "tavik/core/profile.h"
#include "vehicle/game_vehicle.h"

namespace tavik {

WindSystem::WindSystem(Scope& scope, u32 capacity, const GameVehicleSystem* vehicles)
    : Table(scope, capacity), m_vehicleSystem(vehicles) {
    const u32 n = Capacity();
    float* strength = scope.Alloc<float>(n);
    // PreTick compares against the stored strength before its first write, so the slots must start
    // at zero.
    std::fill(strength, strength + n, 0.0f);
    windStrength = ArrayView<float>(strength, n);
}

WindSystem::PreTickResult WindSystem::PreTick(Scope& scope, const FrameTimeSample& time) {
    tqPROFILE_ZONE("Wind");
    if (!tqVerifyMsg(m_vehicleSystem, "m_vehicleSystem")) return {};
    // A row yields at most one request and one impulse, so the table's capacity bounds both
    // arrays.
    const u32 worstCase = Capacity();
    EnergyRequest* requests = scope.Alloc<EnergyRequest>(worstCase);
    Impulse* impulses = scope.Alloc<Impulse>(worstCase);
    u32 numResults = 0;
    u32 numImpulses = 0;
    for (auto it = begin(); it != end(); ++it) {
        const WindComponent& c = *it;
        const u32 slot = it.Index();
        if (!m_vehicleSystem->At(c.vehicle.Index())) continue;
        // The zero pose (the origin) unless the vehicle has a body.
        Mat4 pose = Mat4Identity();
        m_vehicleSystem->GetTransform(c.vehicle, pose);
        const TVec4<float> position{pose[3].x, pose[3].y, pose[3].z, 0.0f};

        // With no sources, d stays at kFarAway; otherwise it ends as the distance to the nearest
        // one.
        float d = kFarAway;
        for (const TVec4<float>& source : m_windSources) {
            const TVec4<float> to{source.x - position.x, source.y - position.y, source.z - position.z, 0.0f};
            d = std::min(d, Length(to));
        }
        if (!(kReach - d > 0.0f)) continue;
        // Strength is 0 at kReach, grows by kFalloff per unit closer and stops at 1.
        const float s = std::min((kReach - d) * kFalloff, 1.0f);
        if (!(s > 0.0f)) continue;

        windStrength[slot] = std::max(windStrength[slot], s);
        const float fast = static_cast<float>(std::sin(3.0 * time.time));
        const float slow = static_cast<float>(std::sin(time.time));
        // The fast sine adds gusts only in its positive half, while the slow one swings the force
        // around kGustBase. At time 0 both sines are 0, so a strength of 0.5 gives half of
        // kGustBase.
        const float m = (std::max(kGustFast * fast, 0.0f) + kGustSlow * slow + kGustBase) * s;
        if (!tqVerifyMsg(numResults < worstCase, "numResults <= worstCase")) break;
        // Scaling by dt makes the energy follow elapsed time instead of the number of ticks.
        requests[numResults++] = EnergyRequest{c.energyComponent, m * time.dt * kEnergyFactor};
        // The energy is the wind's own; only a body can be pushed.
        if (PhysicsDynamicActor* actor = m_vehicleSystem->GetDynamicActor(c.vehicle))
            impulses[numImpulses++] = Impulse{actor, {0.0f, 0.0f, m, 0.0f}};
    }
    return {ArrayView<EnergyRequest>(requests, numResults), ArrayView<Impulse>(impulses, numImpulses)};
}

void WindSystem::ExportVisualData(ArrayView<VehicleData> records) const {
    tqPROFILE_ZONE("WindSystem");
    for (auto it = begin(); it != end(); ++it) {
        const WindComponent& c = *it;
        // Strengths are indexed by table slot but records by vehicle: a row in slot 3 for vehicle
        // 1 writes windStrength[3] into record 0.
        if (VehicleData* out = VehicleRecord(records, c.vehicle)) out->wind = windStrength[it.Index()];
    }
}

// One row without a vehicle rejects the whole table, because PreTick uses the vehicle's index
// without testing the id.
bool TableRowCheck<WindSystem>::Check(BitStreamBase&, WindSystem& system) {
    for (const WindComponent& c : system)
        if (!c.vehicle.IsValid()) return false;
    return true;
}

}  // namespace tavik

tqREGISTER_TYPE(tavik::WindComponent);
tqREGISTER_TYPE(tavik::WindSystem);
