#pragma once
// A vehicle's plasma charge in [0, 1]. Only this system changes `plasma`;
// producers hand it request lists and it keeps the wasted and spent totals.
#include "vehicle/vehicle_physics.h"
#include "gameplay/component_ids.h"
#include "gameplay/table.h"
#include "tavik/core/array.h"
#include "tavik/core/bind.h"
#include "tavik/core/types.h"
#include "gameplay/generated_writer.h"

namespace tavik {

struct PlasmaComponent {
    GameVehicleId vehicle;
    float plasma = 0.0f;  // 1 is a full charge
    float wasted = 0.0f;  // arrived while full
    float spent = 0.0f;   // taken through ApplyRequests
    float held = 0.0f;    // the charge at the last export before the finish
    bool finished = false;
};

struct PlasmaRequest {
    PlasmaComponentId plasmaComponent;
    float plasmaAdd = 0.0f;  // negative takes plasma
};

// One per vehicle in the frame's visual records, at vehicle id - 1.
struct PlasmaData {
    float held = 0.0f;
    float wasted = 0.0f;
    float spent = 0.0f;
};

class PlasmaSystem : public Table<PlasmaComponent, PlasmaComponentId, PlasmaSystem> {
public:
    PlasmaSystem(Scope& scope, u32 capacity) : Table(scope, capacity) {}

    // Consumption: takings count as spent; applied[i], when given, gets
    // request i's amount.
    void ApplyRequests(ArrayView<const PlasmaRequest> requests, ArrayView<float> applied = {});
    // Gifts and losses that are not consumption.
    void ApplyGains(ArrayView<const PlasmaRequest> requests);
    // Freezes the row's statistics; null for no row.
    PlasmaComponent* Finish(PlasmaComponentId id);
    void Fill(PlasmaComponentId id);
    void Empty(PlasmaComponentId id);
    // records[vehicle - 1] for every row.
    void ExportVisualData(ArrayView<PlasmaData> records);

private:
    // One clamped request; 0 for no row or nothing to apply.
    float ApplyOne(const PlasmaRequest& request);
};

}  // namespace tavik

tqREFLECT(tavik::PlasmaComponent, "struct tavik::PlasmaComponent",
          tqFIELD(vehicle, ::tavik::bind::DataFormatRaw(16)),
          tqFIELD(plasma, ::tavik::bind::DataFormatFraction(0.0f, 4.0f, 9)), ::tavik::bind::RefuseDefault(),
          ::tavik::bind::SerializeCustom<&::tavik::bind::TSerializeObject<::tavik::PlasmaComponent>>());
tqREFLECT(tavik::PlasmaSystem, "class tavik::PlasmaSystem", ::tavik::bind::NotConstructible());
