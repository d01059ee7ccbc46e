/*
 * Keeps the energy stores of the vehicles and their statistics. Requests, purchases and transfers
 * all end in Apply, which clamps the store and reports what really changed; only FillAll writes
 * the store directly. The gain and kers marks last until their reset functions run, and
 * ExportVisualData copies the rows into records indexed by vehicle.
 */
#include "gameplay/energy_system.h"

#include <algorithm>
#include <cmath>

#include "tavik/core/assert.h"
#include "tavik/core/profile.h"

namespace tavik {

namespace {
float EnergyClamp(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

// Ramps follow arrivals only while there is room for them.
void EnergyRamp(const EnergyComponent& c, float amount, float& ramp) {
    // A ramp of 0.9 plus an arrival of 0.3 stops at 1; a full store drops the ramp to 0.
    ramp = c.maxEnergy > c.energystore ? EnergyClamp(amount + ramp, 0.0f, 1.0f) : 0.0f;
}
}  // namespace

float EnergySystem::Apply(EnergyComponentId id, float amount, RequestKind kind, bool allowPartial) {
    tqAssertMsg(id != EnergyComponentId(), "energyComponent");
    // A NaN would reach the store through the clamps.
    if (amount == 0.0f || std::isnan(amount)) return 0.0f;
    EnergyComponent* c = Find(id);
    if (!c) return 0.0f;

    if (kind == Sector) {
        EnergyRamp(*c, amount, c->recentSectorGain);
        // A loss sticks: once gain is -1, later gains leave it alone until ResetGain. This runs
        // before the check for enough energy, so a loss from an empty store is marked too.
        if (c->gain != -1) c->gain = amount > 0.0f ? 1 : -1;
    } else if (kind == Kers) {
        EnergyRamp(*c, amount, c->recentKersGain);
        c->kers = true;
    }

    // With 0.25 stored, a request of -0.5 is refused whole, or cut to -0.25 when partial
    // application is allowed.
    if (amount < 0.0f && c->energystore + amount < 0.0f) {
        if (!allowPartial) return 0.0f;
        tqAssertMsg(-amount > c->energystore, "-energyProduced > c.energystore");
        amount = -c->energystore;
    }

    const float current = EnergyClamp(c->energystore, 0.0f, c->maxEnergy);
    const float sum = current + amount;
    c->energystore = EnergyClamp(sum, 0.0f, c->maxEnergy);
    // With a maximum of 1 and 0.75 stored, adding 0.5 gives sum 1.25, overflow 0.25 and applied
    // 0.25.
    const float overflow = sum - c->energystore;
    if (overflow > 0.0f && !c->finished) c->wasted += overflow;
    const float applied = amount - overflow;
    if (kind == Spend && applied < 0.0f && !c->finished) c->spent -= applied;
    return applied;
}

// A non-empty applied must have room for every request, since it is written at the request's own
// index.
void EnergySystem::ApplyRequestsOfKind(ArrayView<const EnergyRequest> requests, RequestKind kind,
                                       ArrayView<float> applied) {
    for (u32 i = 0; i < requests.Size(); ++i) {
        const EnergyRequest& r = requests[i];
        const float a = Apply(r.energyComponent, r.energyAdd, kind, true);
        if (!applied.Empty()) applied[i] = a;
    }
}

void EnergySystem::ApplyKersRequests(ArrayView<const EnergyRequest> requests) {
    for (const EnergyRequest& r : requests) Apply(r.energyComponent, r.energyAdd, Kers, true);
}

void EnergySystem::ApplyPurchases(ArrayView<const EnergyRequest> requests, ArrayView<bool> success) {
    for (u32 i = 0; i < requests.Size(); ++i) {
        const EnergyRequest& r = requests[i];
        const float applied = Apply(r.energyComponent, r.energyAdd, Spend, false);
        tqAssertMsg(applied == 0.0f || applied == r.energyAdd, "applied == 0 || applied == r.energyAdd");
        if (!success.Empty()) success[i] = applied != 0.0f;
    }
}

// The price is passed as a positive number and negated here. A price of 0 changes nothing and so
// returns false.
bool EnergySystem::ApplySpending(EnergyComponentId id, float price) {
    const float applied = Apply(id, -price, Spend, false);
    tqAssertMsg(applied == 0.0f || applied == -price, "applied == 0 || applied == -price");
    return applied != 0.0f;
}

void EnergySystem::ApplyTransfers(ArrayView<const EnergyTransfer> transfers) {
    for (const EnergyTransfer& t : transfers) {
        // A negative amount would move energy the wrong way; nothing moves.
        if (!tqVerifyMsg(t.energy >= 0.0f, "r.energy >= 0")) continue;
        // Without a receiver the taking would simply vanish.
        if (!Find(t.to)) continue;
        const float taken = Apply(t.from, -t.energy, Sector, true);
        tqAssertMsg(taken <= 0.0f, "applied <= 0");
        // The receiver is offered only what was really taken: a giver holding 0.25 asked for 0.5
        // passes on 0.25. Both sides use the Sector kind, so the transfer shows in their gain and
        // ramps.
        if (taken < 0.0f) Apply(t.to, -taken, Sector, true);
    }
}

void EnergySystem::ResetGain() {
    for (EnergyComponent& c : *this) c.gain = 0;
}

void EnergySystem::ResetKersFlags() {
    for (EnergyComponent& c : *this) c.kers = false;
}

void EnergySystem::FillAll() {
    for (EnergyComponent& c : *this) c.energystore = c.maxEnergy;
}

// The store itself can still change after this; only the statistics stop.
EnergyComponent* EnergySystem::Finish(EnergyComponentId id) {
    EnergyComponent* c = Find(id);
    if (tqVerifyMsg(c, "energyComponent")) c->finished = true;
    return c;
}

void EnergySystem::ExportVisualData(ArrayView<EnergyData> records) {
    tqPROFILE_ZONE("EnergySystem");
    for (EnergyComponent& c : *this) {
        if (!tqVerifyMsg(c.vehicle != GameVehicleId(), "c->vehicle")) continue;
        // A finished row keeps exporting the amount from its last export before the finish,
        // whatever the store does later.
        if (!c.finished) c.held = c.energystore;
        const u32 index = c.vehicle.Index();
        if (!tqVerifyMsg(index < records.Size(), "index < records.Size()")) continue;
        records[index] = {c.held, c.gain, c.recentSectorGain, c.recentKersGain, c.wasted, c.spent};
    }
}

}  // namespace tavik

tqREGISTER_TYPE(tavik::EnergyComponent);
tqREGISTER_TYPE(tavik::EnergySystem);
