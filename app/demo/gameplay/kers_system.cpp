/*
 * Turns wheel skid and braking into energy requests. PreTick reads each vehicle's physics result,
 * updates the row's skid and heat, and returns the requests without applying them;
 * ExportVisualData later copies part of that stored state into the visual records.
 */
#include "gameplay/kers_system.h"

#include <cmath>

#include "vehicle/vd_vehicle.h"
#include "gameplay/energy_system.h"
#include "gameplay/vehicle_data.h"
#include "tavik/core/profile.h"
#include "vehicle/game_vehicle.h"

namespace tavik {

namespace {

// NaN fails both comparisons and passes through, so the skid is filtered before it gets here.
float ClampKers(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// A sliding value the tyre model could not settle counts as no skid.
float KersContactSkid(const WheelContact& contact) {
    const float skid = (contact.skidLong + contact.skidLat) * 0.125f;
    return std::isfinite(skid) ? skid : 0.0f;
}

}  // namespace

ArrayView<EnergyRequest> KersSystem::PreTick(Scope& scope, const FrameTimeSample& time,
                                             const GameVehicleSystem& vehicles) {
    tqPROFILE_ZONE("Kers");
    // Each row adds at most one request, so the table's capacity bounds the list.
    const u32 worstCase = Capacity();
    EnergyRequest* requests = scope.Alloc<EnergyRequest>(worstCase);
    const float dt = time.dt;
    u32 n = 0;
    for (KersComponent& c : *this) {
        const VehiclePhysicsResult* physics = vehicles.GetPhysicsResult(c.vehicle);
        // Without a result the row keeps its old skid and heat, uncooled.
        if (!physics) continue;
        float total = 0.0f;
        for (const WheelContact& contact : physics->contacts) {
            const u32 wheel = contact.wheelIdx;
            // A wheel the row has no slot for is skipped whole.
            if (!tqVerifyMsg(wheel < KersComponent::kWheels, "i < 4")) continue;
            const float skid = KersContactSkid(contact);
            total += skid;
            c.wheelSkid[wheel] = skid;
            // Heat 10, skid 0.5, generation 0.2 and dt 0.01 add 0.04; the cooling factor 0.999
            // then leaves about 10.03.
            float heat = c.tyre_heat[wheel] + skid * c.skidGeneration * dt * 40.0f;
            heat *= 1.0f - 0.1f * dt;
            c.tyre_heat[wheel] = ClampKers(heat, 0.0f, KersComponent::kMaxHeat);
        }
        float gain = 0.0f;
        // The summed skid must reach the threshold, and pays as at most 1: a total of 2.5 earns no
        // more than 1.0.
        if (total >= c.minSkidApplied * dt) gain = ClampKers(total, 0.0f, 1.0f) * c.skidGeneration * dt;
        const float braking = physics->brakingKers;
        gain += (braking > 0.0f ? braking : 0.0f) * c.brakingGenerationRate;
        gain *= c.kersPartFactor;
        // A zero part factor ends here: no request, though heat and skid were already updated.
        if (gain == 0.0f) continue;
        if (!tqVerifyMsg(n < worstCase, "numResults <= worstCase")) break;
        requests[n++] = EnergyRequest{c.energyComponent, gain};
    }
    return ArrayView<EnergyRequest>(requests, n);
}

void KersSystem::ExportVisualData(ArrayView<VehicleData> records) const {
    tqPROFILE_ZONE("KersSystem");
    for (const KersComponent& c : *this) {
        VehicleData* record = VehicleRecord(records, c.vehicle);
        if (!record) continue;
        VehicleData& out = *record;
        out.tyreHeat[0] = c.tyre_heat[2];
        out.tyreHeat[1] = c.tyre_heat[3];
        out.wheelSkid[0] = c.wheelSkid[2];
        out.wheelSkid[1] = c.wheelSkid[3];
    }
}

}  // namespace tavik

tqREGISTER_TYPE(tavik::KersComponent);
tqREGISTER_TYPE(tavik::KersSystem);
