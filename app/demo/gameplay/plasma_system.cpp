/*
 * Applies signed requests to each row's plasma charge and keeps its totals. Both request lists
 * pass through ApplyOne, which clamps and counts waste; ApplyRequests alone adds to spent. Finish
 * stops the totals and the exported charge, while plasma itself can still change.
 */
#include "gameplay/plasma_system.h"

#include <algorithm>
#include <cmath>

#include "tavik/core/assert.h"
#include "tavik/core/profile.h"

namespace tavik {

float PlasmaSystem::ApplyOne(const PlasmaRequest& r) {
    tqAssertMsg(r.plasmaComponent != PlasmaComponentId(), "plasmaComponent");
    PlasmaComponent* c = Find(r.plasmaComponent);
    // A NaN would reach the charge through the clamp.
    if (!c || r.plasmaAdd == 0.0f || std::isnan(r.plasmaAdd)) return 0.0f;
    float add = r.plasmaAdd;
    // A taking is cut to what is there: charge 0.3 with -0.5 takes and returns -0.3.
    if (add < 0.0f && c->plasma + add < 0.0f) add = -c->plasma;
    const float sum = c->plasma + add;
    c->plasma = std::min(std::max(sum, 0.0f), 1.0f);
    // Charge 0.9 plus 0.3 stops at 1, so 0.2 is overflow and 0.1 is returned.
    const float overflow = sum - c->plasma;
    if (overflow > 0.0f && !c->finished) c->wasted += overflow;
    return add - overflow;
}

// Order matters: from charge 0.3, two takings of 0.2 yield -0.2, then -0.1. A non-empty applied
// needs an entry for each request.
void PlasmaSystem::ApplyRequests(ArrayView<const PlasmaRequest> requests, ArrayView<float> applied) {
    for (u32 i = 0; i < requests.Size(); ++i) {
        const float a = ApplyOne(requests[i]);
        if (!applied.Empty()) applied[i] = a;
        PlasmaComponent* c = Find(requests[i].plasmaComponent);
        if (c && a < 0.0f && !c->finished) c->spent -= a;
    }
}

void PlasmaSystem::ApplyGains(ArrayView<const PlasmaRequest> requests) {
    for (const PlasmaRequest& r : requests) ApplyOne(r);
}

PlasmaComponent* PlasmaSystem::Finish(PlasmaComponentId id) {
    PlasmaComponent* c = Find(id);
    if (tqVerifyMsg(c, "plasmaComponent")) c->finished = true;
    return c;
}

void PlasmaSystem::Fill(PlasmaComponentId id) {
    if (PlasmaComponent* c = Find(id)) c->plasma = 1.0f;
}

void PlasmaSystem::Empty(PlasmaComponentId id) {
    if (PlasmaComponent* c = Find(id)) c->plasma = 0.0f;
}

void PlasmaSystem::ExportVisualData(ArrayView<PlasmaData> records) {
    tqPROFILE_ZONE("PlasmaSystem");
    for (PlasmaComponent& c : *this) {
        if (!tqVerifyMsg(c.vehicle != GameVehicleId(), "c->vehicle")) continue;
        // Finish does not refresh held, so it keeps the charge of the last export before it.
        if (!c.finished) c.held = c.plasma;
        const u32 index = c.vehicle.Index();
        if (!tqVerifyMsg(index < records.Size(), "index < records.Size()")) continue;
        records[index] = {c.held, c.wasted, c.spent};
    }
}

}  // namespace tavik

tqREGISTER_TYPE(tavik::PlasmaComponent);
tqREGISTER_TYPE(tavik::PlasmaSystem);
