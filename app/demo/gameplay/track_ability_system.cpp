/*
 * Lays track effects on behalf of ability rows and remembers, in each row, the ids of the effects
 * it has laid. Activate tests a request against the row's limit and cooldown, frees or finds a
 * slot, works out the sector keys and allocates the effect; PreTick later drops ids whose effect
 * has ended. CanActivate runs the same limit and cooldown tests ahead of time, and Activate
 * asserts on a request that is still cooling down. Throughout, numInstances must equal the number
 * of valid ids in instances, which the row check at the end enforces.
 */
#include "gameplay/track_ability_system.h"

#include <algorithm>
#include <limits>

#include "gameplay/track_effect_system.h"
#include "tavik/core/assert.h"
#include "tavik/core/log.h"
#include "track/track.h"

namespace tavik {

namespace {

constexpr u32 kTaSectors = SectorKeyMask::kSectors;
constexpr u32 kTaSectorKeys = 0xFFFF;

// Capped by the fixed size of instances, so a row below its limit still has an empty slot to find.
u32 TaInstanceLimit(const TrackEffectDescription& d) {
    return std::min(d.maxInstances, TrackAbilityComponent::MAX_INSTANCES);
}

}  // namespace

u32 TrackAbilitySectorKeyMask(const TrackEffectDescription& desc, u32 requestMask, u8 team,
                              const u32 (&teamSectorKeyMask)[TrackAbilitySystem::kTeams]) {
    u32 m = requestMask;
    if (desc.spreadEverywhere) {
        // Replaces the request outright, so even an empty request covers all sixteen keys.
        m = kTaSectorKeys;
    } else {
        if (desc.spreadWithinSector) {
            // Four bits per sector: a sector with any bit requested gains its low three, so 0x0020
            // becomes 0x0070. The fourth bit is never added, but survives if requested: 0x0080
            // becomes 0x00F0.
            for (u32 s = 0; s < kTaSectors; ++s)
                if ((m >> (4 * s)) & 0xFu) m |= 0x7u << (4 * s);
        }
        // Runs after the widening above, so neighbours are derived from the widened mask.
        if (desc.spreadToNeighbors) m |= SectorKeyMask::Neighboring(m);
    }
    if (!(desc.allowNeutralSectors && desc.allowOwnedSectors && desc.allowEnemySectors)) {
        if (!tqVerifyMsg(team < TrackAbilitySystem::kTeams,
                         "e.vehicleTeam < sizeof( ArraySize_( owners.teamSectorKeyMask ).elems )"))
            return m;
        // A neutral key is one that no team's mask holds, so the union of all masks is the filter:
        // 0x0077 with owned keys 0x0013 leaves 0x0013.
        u32 others = 0;
        for (u32 t = 0; t < TrackAbilitySystem::kTeams; ++t)
            if (t != team) others |= teamSectorKeyMask[t];
        // Only keys some team owns stay; bits above the sectors are no key.
        if (!desc.allowNeutralSectors)
            m = (m & ~kTaSectorKeys) | (m & kTaSectorKeys & (others | teamSectorKeyMask[team]));
    }
    return m;
}

// For team 2, friends alone give 0x04, enemies alone 0xFB and both 0xFF. A team out of range has
// no own bit, so friends give 0 and enemies 0xFF.
u8 TrackAbilityTeamMask(const TrackEffectDescription& desc, u8 team) {
    const u8 own = team < TrackAbilitySystem::kTeams ? u8(1u << team) : u8(0);
    return u8((desc.applyFriends ? own : 0) | (desc.applyEnemies ? u8(~own) : 0));
}

// Running effects, their count and the last use time stay as they are. A lower maxInstances can
// therefore leave numInstances above the new limit, which is why the limit tests use >= and not
// equality.
void TrackAbilitySystem::SetComponent(TrackAbilityComponentId id, const TrackEffectDescription& desc) {
    if (TrackAbilityComponent* row = Find(id)) row->desc = desc;
}

TrackAbilityComponentId TrackAbilitySystem::Create(GameVehicleId vehicle, const TrackEffectDescription& desc) {
    const TrackAbilityComponentId id = Allocate();
    if (TrackAbilityComponent* row = Find(id)) {
        row->vehicle = vehicle;
        row->desc = desc;
    }
    return id;
}

// Returns 0 when blocked, 1 when ready, and during a cooldown the share of it that has passed:
// last used at 100 with a cooldown of 10, time 104 gives 0.4. The instance limit is not consulted
// until the cooldown is over.
float TrackAbilitySystem::CanActivate(double now, TrackAbilityComponentId id, bool wheelsDown) const {
    const TrackAbilityComponent* row = Find(id);
    if (!row) return 0.0f;
    const TrackEffectDescription& d = row->desc;
    if (!wheelsDown && d.requireWheelsDown) return 0.0f;
    // The zero test also protects the division below.
    if (d.cooldown != 0.0f && row->lastUseTime + d.cooldown > now) {
        const double left = (row->lastUseTime + d.cooldown - now) / d.cooldown;
        return static_cast<float>(1.0 - std::clamp(left, 0.0, 1.0));
    }
    const u32 limit = TaInstanceLimit(d);
    // An ability that may keep no effect never fires, so nothing pays for it.
    if (limit == 0) return 0.0f;
    return d.replaceOldest || row->numInstances < limit ? 1.0f : 0.0f;
}

void TrackAbilitySystem::Activate(double now, ArrayView<const TrackAbilityActivation> requests,
                                  const TrackAbilityServices& services, const u32 (&teamSectorKeyMask)[kTeams]) {
    if (!tqVerifyMsg(services.effects && services.areas && services.billboards, "services")) return;
    TrackEffectSystem& effects = *services.effects;
    for (const TrackAbilityActivation& e : requests) {
        TrackAbilityComponent* c = Find(e.ability);
        if (!c) continue;
        // The team indexes the ownership masks and the state places the effect.
        if (!tqVerifyMsg(e.vehicleState, "e.vehicleState")) continue;
        if (!tqVerifyMsg(e.vehicleTeam < kTeams, "e.vehicleTeam < 8")) continue;
        const TrackEffectDescription& desc = c->desc;
        const u32 n = TaInstanceLimit(desc);
        if (desc.maxInstances > TrackAbilityComponent::MAX_INSTANCES)
            tqLogWarn("TrackAbilitySystem",
                      "TrackAbilityComponent::MAX_INSTANCES is %d, but an ability wants %d max instances",
                      int(TrackAbilityComponent::MAX_INSTANCES), int(desc.maxInstances));
        if (n == 0) continue;
        if (c->numInstances >= n && !desc.replaceOldest) continue;
        // The small tolerance makes this test slightly looser than the one in CanActivate, so a
        // request approved there for the same time is not refused here by rounding.
        if (desc.cooldown != 0.0f && c->lastUseTime + desc.cooldown > now + 1e-10) {
            if (!tqVerifyMsg(false, "false"))
                tqLogError("Assert", "Either you didn't call CanActivate, or I've messed up!");
            continue;
        }

        s32 slot = -1;
        if (c->numInstances >= n) {
            // Starting at minus infinity lets the first valid id win whatever its age. With now at
            // 10, effects spawned at 5 and 8 have ages 5 and 2, so the first goes; on a tie the
            // lower slot goes.
            double oldestAge = -std::numeric_limits<double>::infinity();
            u32 seen = 0;
            for (u32 i = 0; i < TrackAbilityComponent::MAX_INSTANCES && seen < n; ++i) {
                if (!c->instances[i].IsValid()) continue;
                ++seen;
                const TrackEffectComponent* effect = effects.Find(c->instances[i]);
                // A stale id is the first to go.
                const double age = effect ? now - effect->spawnedAtTime : std::numeric_limits<double>::infinity();
                if (age > oldestAge) {
                    oldestAge = age;
                    slot = s32(i);
                }
            }
            if (!tqVerifyMsg(slot >= 0, "oldestSlot >= 0")) continue;
            // The id is copied before the slot is cleared, and the count drops with it. If the
            // allocation below then fails, the row is still consistent, with one effect fewer.
            const TrackEffectComponentId old = c->instances[slot];
            if (effects.IsLive(old)) effects.Release(old, *services.areas, *services.billboards);
            c->instances[slot] = TrackEffectComponentId();
            if (c->numInstances) --c->numInstances;
        } else {
            for (u32 i = 0; i < TrackAbilityComponent::MAX_INSTANCES; ++i) {
                if (!c->instances[i].IsValid()) {
                    slot = s32(i);
                    break;
                }
            }
            if (!tqVerifyMsg(slot >= 0, "emptySlot >= 0")) continue;
        }

        const u32 mask = TrackAbilitySectorKeyMask(desc, e.sectorKeyMask, e.vehicleTeam, teamSectorKeyMask);
        if (desc.reactToCaptures) tqLogWarn("Todo", "reactToCaptures isn't implemented yet!!!");

        TrackEffectPlacement where;
        where.now = now;
        where.sectorKeyMask = mask;
        where.state = e.vehicleState;
        where.team = e.vehicleTeam;
        where.teamMask = TrackAbilityTeamMask(desc, e.vehicleTeam);
        where.ownerEnergy = e.energy;
        where.ownerVehicle = e.vehicle;
        TrackEffectComponentId id;
        effects.Allocate(id, desc, where, *services.areas, *services.billboards, services.spatial, services.physics,
                         services.colours);
        // Set before the id is tested, so the cooldown starts even when no effect was laid.
        c->lastUseTime = now;
        // A full effect table lays nothing, and an empty slot is no instance.
        if (!id.IsValid()) continue;
        c->instances[slot] = id;
        ++c->numInstances;
    }
}

// Walks all rows and frees the slots of effects that have finished, so that their abilities regain
// room under the limit.
void TrackAbilitySystem::PreTick(TrackEffectSystem& effects, AreaOfEffectSystem& areas, BillboardQuads& billboards) {
    const ArrayView<const BillboardQuads::IconType> iconTypes = billboards.IconTypes();
    for (TrackAbilityComponent& c : *this) {
        for (TrackEffectComponentId& id : c.instances) {
            if (!id.IsValid()) continue;
            const TrackEffectComponent* effect = effects.Find(id);
            // An id is kept only while its effect exists, its despawn animation is below 1 and its
            // pointer check passes.
            if (effect && effect->despawnAnimation < 1.0f && effects.DbgCheckPtrs(id, areas, iconTypes)) continue;
            // A stale id has no effect left to release; only its slot and count need clearing.
            if (effect) effects.Release(id, areas, billboards);
            id = TrackEffectComponentId();
            if (tqVerifyMsg(c.numInstances != 0, "c->numInstances")) --c.numInstances;
        }
    }
}

// Rejects the table at the first bad row and repairs nothing. A row claiming 2 instances with no
// valid id, at a limit of 2, would make Activate look for an oldest effect and find none.
bool TableRowCheck<TrackAbilitySystem>::Check(BitStreamBase&, TrackAbilitySystem& system) {
    for (const TrackAbilityComponent& c : system) {
        if (c.numInstances > TrackAbilityComponent::MAX_INSTANCES) return false;
        // The count must match the live slots, or the slot search runs dry.
        u32 live = 0;
        for (const TrackEffectComponentId& id : c.instances) live += id.IsValid() ? 1 : 0;
        if (live != c.numInstances) return false;
        // Drag itself is an accepted effect type, whereas COUNT is not an accepted shape.
        if (c.desc.effectType > TrackEffect::Drag || c.desc.shapeType >= TrackEffectShape::COUNT) return false;
    }
    return true;
}

}  // namespace tavik

tqREGISTER_TYPE(tavik::TrackAbilityComponent);
tqREGISTER_TYPE(tavik::TrackAbilitySystem);
