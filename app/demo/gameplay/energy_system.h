#pragma once
// A vehicle's energy store. Only this system changes `energystore`: the other
// systems hand it lists of requests, applied in a fixed order each tick, and
// it keeps the wasted and spent totals the HUD shows.
#include "vehicle/vehicle_physics.h"
#include "gameplay/component_ids.h"
#include "gameplay/table.h"
#include "tavik/core/array.h"
#include "tavik/core/bind.h"
#include "tavik/core/types.h"
#include "gameplay/generated_writer.h"

namespace tavik {

struct EnergyComponent {
    GameVehicleId vehicle;
    float energystore = 0.0f;  // kept in [0, maxEnergy]
    s32 gain = 0;  // this tick's sector changes: +1 gained, -1 lost (a loss wins)
    float recentSectorGain = 0.0f;
    bool kers = false;  // a kers request arrived this tick
    float recentKersGain = 0.0f;
    float maxEnergy = 1.0f;  // the upgrades raise it with the capacitor level
    float wasted = 0.0f;     // arrived while full
    float spent = 0.0f;
    float held = 0.0f;       // the store at the last export before the finish
    bool finished = false;   // wasted, spent and held frozen
};

struct EnergyRequest {
    EnergyComponentId energyComponent;
    float energyAdd = 0.0f;  // negative takes energy
};

struct EnergyTransfer {
    EnergyComponentId to;
    EnergyComponentId from;
    float energy = 0.0f;  // never negative
};

// One per vehicle in the frame's visual records, at vehicle id - 1.
struct EnergyData {
    float held = 0.0f;
    s32 gain = 0;
    float recentSectorGain = 0.0f;
    float recentKersGain = 0.0f;
    float wasted = 0.0f;
    float spent = 0.0f;
};

class EnergySystem : public Table<EnergyComponent, EnergyComponentId, EnergySystem> {
public:
    enum RequestKind : u32 { Sector = 0, Kers = 1, Spend = 2, Plain = 3 };

    EnergySystem(Scope& scope, u32 capacity) : Table(scope, capacity) {}

    // The one place a row changes. Returns what was applied: 0 when refused
    // (no row, nothing to apply, or unaffordable without partial), less than
    // a gain that filled the store.
    float Apply(EnergyComponentId id, float amount, RequestKind kind, bool allowPartial);

    // Partial application allowed; applied[i], when given, gets request i's amount.
    void ApplyRequestsOfKind(ArrayView<const EnergyRequest> requests, RequestKind kind,
                             ArrayView<float> applied = {});
    void ApplySectorRequests(ArrayView<const EnergyRequest> requests, ArrayView<float> applied = {}) {
        ApplyRequestsOfKind(requests, Sector, applied);
    }
    void ApplySpendRequests(ArrayView<const EnergyRequest> requests, ArrayView<float> applied = {}) {
        ApplyRequestsOfKind(requests, Spend, applied);
    }
    void ApplyRequests(ArrayView<const EnergyRequest> requests, ArrayView<float> applied = {}) {
        ApplyRequestsOfKind(requests, Plain, applied);
    }
    void ApplyKersRequests(ArrayView<const EnergyRequest> requests);
    // Costs paid whole or not at all; success[i], when given, is true when
    // request i changed the store.
    void ApplyPurchases(ArrayView<const EnergyRequest> requests, ArrayView<bool> success = {});
    // True when the whole price was paid.
    bool ApplySpending(EnergyComponentId id, float price);
    float AddEnergy(EnergyComponentId id, float amount) { return Apply(id, amount, Plain, true); }
    // The giver loses at most what it holds; what the receiver cannot store is wasted.
    void ApplyTransfers(ArrayView<const EnergyTransfer> transfers);

    void ResetGain();
    void ResetKersFlags();
    void FillAll();
    // Freezes the row's statistics; null for no row.
    EnergyComponent* Finish(EnergyComponentId id);

    // records[vehicle - 1] for every row.
    void ExportVisualData(ArrayView<EnergyData> records);
};

}  // namespace tavik

tqREFLECT(tavik::EnergyComponent, "struct tavik::EnergyComponent",
          tqFIELD(vehicle, ::tavik::bind::DataFormatRaw(16)),
          tqFIELD(energystore, ::tavik::bind::DataFormatFraction(0.0f, 4.0f, 9)),
          tqFIELD(maxEnergy, ::tavik::bind::DataFormatFraction(0.0f, 4.0f, 3)),
          tqFIELD(gain, ::tavik::bind::DataFormatIntRange(-1, 1, 32)),
          tqFIELD(recentSectorGain, ::tavik::bind::DataFormatFraction(0.0f, 1.0f, 7)),
          tqFIELD(recentKersGain, ::tavik::bind::DataFormatFraction(0.0f, 1.0f, 7)),
          tqFIELD(kers, ::tavik::bind::DataFormatRaw(1)),
          ::tavik::bind::SerializeCustom<&::tavik::bind::TSerializeObject<::tavik::EnergyComponent>>());
tqREFLECT(tavik::EnergySystem, "class tavik::EnergySystem", ::tavik::bind::NotConstructible());
