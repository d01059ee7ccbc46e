/*
 * Keeps one record per track sector with its best time, owner and upgrade levels, and turns these
 * into energy and plasma changes. NewSectorTimes moves ownership and levels as vehicles complete
 * sectors; PostTick then reads the records against wheel contacts, using the rate tables that
 * ReloadLua must have filled. Where levels are bought, the option, cost and upgrade calls work on
 * the same records and accept only the owner's row. FinishCapture closes the running ownership
 * times, which GetBestSectorOwnership sums per team, and the export methods copy the state out for
 * display.
 */
#include "gameplay/sector_upgrade_system.h"

#include <algorithm>
#include <cstring>

#include "vehicle/vd_vehicle.h"
#include "gameplay/checkpoint_system.h"
#include "gameplay/energy_system.h"
#include "gameplay/player_system.h"
#include "tavik/core/assert.h"
#include "tavik/core/profile.h"
#include "tavik/core/string.h"
#include "gameplay/sector_lua.h"
#include "vehicle/game_vehicle.h"

namespace tavik {

namespace {

// CanBeUpgraded admits a new slot only while all four are 0, so under that rule the maximum is the
// level of the one slot in use.
u32 SectorHighestStage(const BestSectorTime& b) { return std::max(std::max(b.stage[0], b.stage[1]), std::max(b.stage[2], b.stage[3])); }

// Levels come from checked records; the clamp keeps a broken one inside the
// rate tables.
u32 SectorLevelIndex(u32 level) {
    tqAssertMsg(level <= SectorUpgradeSystem::kMaxLevel, "sectorUpgrade < sizeof( ArraySize_( m_energyAdditionRate ).elems )");
    return std::min(level, SectorUpgradeSystem::kMaxLevel);
}

EnergyComponentId SectorEnergyOf(const GameVehicleSystem& vehicles, GameVehicleId id) {
    const GameVehicle* v = vehicles.Find(id);
    return v ? v->m_energy.Get() : EnergyComponentId();
}

}  // namespace

// A system built without rules falls back to one shared default set. It is static, so the returned
// reference stays valid.
const RaceRules& SectorUpgradeSystem::Rules() const {
    static const RaceRules kDefaults;
    return m_raceRules ? *m_raceRules : kDefaults;
}

// Entry 0 of the rate and efficiency tables is kept at 0, so a sector level indexes them directly
// and level 0 has no effect. The override replaces only the two rate tables; efficiency, buying
// options and costs still come from the script.
void SectorUpgradeSystem::ReloadLua(LuaState& lua, const LuaTableReference& table) {
    const RaceRules& rules = Rules();
    if (rules.overrideSectorRates) {
        const float add[4] = {0.0f, rules.ownerRates1, rules.ownerRates2, rules.ownerRates3};
        const float sub[4] = {0.0f, rules.oppositionRates1, rules.oppositionRates2, rules.oppositionRates3};
        memcpy(m_energyAdditionRate, add, sizeof(add));
        memcpy(m_energySubtractionRate, sub, sizeof(sub));
    } else {
        const OwnerRates owner = internal::SectorReadRecord<OwnerRates>(lua, table, "OwnerRates");
        const OppositionRates opposition = internal::SectorReadRecord<OppositionRates>(lua, table, "OppositionRates");
        const float add[4] = {0.0f, owner.ownerRates1, owner.ownerRates2, owner.ownerRates3};
        const float sub[4] = {0.0f, opposition.oppositionRates1, opposition.oppositionRates2,
                              opposition.oppositionRates3};
        memcpy(m_energyAdditionRate, add, sizeof(add));
        memcpy(m_energySubtractionRate, sub, sizeof(sub));
    }
    m_transferEfficiency[0] = 0.0f;
    internal::SectorReadThree<float>(lua, table, "TransferEfficiency", m_transferEfficiency + 1);
    m_buySectorOptions = internal::SectorReadRecord<BuySectorOptions>(lua, table, "BuySectorOptions");
    // Three prices per slot, laid end to end: charge at 0 to 2, discharge at 3 to 5, plasma at 6
    // to 8. GetUpgradeCost relies on this order.
    internal::SectorReadThree<u32>(lua, table, "ChargeCost", m_padUpgradeCosts + 0);
    internal::SectorReadThree<u32>(lua, table, "DischargeCost", m_padUpgradeCosts + 3);
    internal::SectorReadThree<u32>(lua, table, "PlasmaCost", m_padUpgradeCosts + 6);
}

// Searches the rows one by one, as they are not keyed by vehicle. A vehicle without a row asserts
// and gives -1, which is also the team of an unowned sector, so callers must test for it before
// comparing teams.
s32 SectorUpgradeSystem::GetTeam(GameVehicleId vehicle) const {
    tqAssertMsg(vehicle.IsValid(), "vid");
    for (const SectorUpgradeComponent& c : *this)
        if (c.vehicle == vehicle) return c.teamId;
    tqAssertMsg(false, "false");
    return -1;
}

// Handles each time in a fixed order: pay out stored energy, raise the level, then settle
// ownership. The order matters, because the level step must see the owner from before this time.
// One time adds at most one energy result, and a level rise and a change of team exclude each
// other while vehicles keep their teams, so one slot per input time is enough in both arrays.
SectorUpgradeSystem::SectorTimesResult SectorUpgradeSystem::NewSectorTimes(
    Scope& scope, const FrameTimeSample& time, const GameVehicleSystem& vehicles,
    ArrayView<const SectorTimeOutput> sectorTimes) {
    const RaceRules& rules = Rules();
    const u32 worstCase = sectorTimes.Size();
    SectorEnergyOutput* energy = scope.New<SectorEnergyOutput[]>(worstCase);
    SectorStageOutput* stages = scope.New<SectorStageOutput[]>(worstCase);
    u32 numEnergyResults = 0;
    u32 numStageResults = 0;
    const double now = time.time;
    const bool bought = rules.sectorUpgradeType == SectorUpgradeType::Pads ||
                        rules.sectorUpgradeType == SectorUpgradeType::Loadout;
    const bool collect = rules.sectorUpgradeType == SectorUpgradeType::Give && rules.sectorCaptureAllowed;

    for (const SectorTimeOutput& e : sectorTimes) {
        // The track can name a fifth zone; it has no record.
        if (e.sector < 0 || e.sector >= s32(s_numSectors)) continue;
        const u32 s = u32(e.sector);
        BestSectorTime& b = m_bestSectorTimes[s];

        if (collect) {
            // Completing sector s means entering the next one, and the last sector wraps round to
            // sector 0. If the vehicle owns the sector it enters, it receives what PostTick stored
            // there, and the store is emptied so that it pays once.
            BestSectorTime& next = m_bestSectorTimes[(s + 1) % s_numSectors];
            const EnergyComponentId row = SectorEnergyOf(vehicles, e.vehicle);
            if (next.ownerVehicle == e.vehicle && next.collectedEnergy > 0.0f && row.IsValid() &&
                numEnergyResults < worstCase) {
                energy[numEnergyResults++] = {row, next.collectedEnergy, 0.0f, EnergyComponentId()};
                next.collectedEnergy = 0.0f;
            }
        }
        // A finished vehicle can still collect above, but it no longer raises levels or takes
        // sectors.
        if (e.finished) continue;

        const s32 team = GetTeam(e.vehicle);
        // A vehicle without row would pass as the team of an empty sector.
        if (team < 0) continue;
        const GameVehicleId oldOwner = b.ownerVehicle;
        // Taken before the record changes, since both the level step and the takeover below depend
        // on the previous owner's team.
        const bool sameTeam = team == b.ownerTeam;

        // The owner raises the level with each time it sets here, while a teammate does so only on
        // a later lap than the last rise. With lastUpgradeLap at 3, a teammate's time on lap 3
        // changes nothing and one on lap 4 adds a level. The lap is stored even at the top level.
        if (!bought && (e.vehicle == oldOwner || (sameTeam && b.lastUpgradeLap < e.lap))) {
            if (b.stage[0] < kMaxLevel) {
                ++b.stage[0];
                if (numStageResults < worstCase) stages[numStageResults++] = {e.vehicle, team, e.sector, b.stage[0], 0.0f};
            }
            b.lastUpgradeLap = e.lap;
        }

        // An unowned sector goes to whoever completes it first; after that only a strictly lower
        // time takes it, so a tie leaves the owner in place.
        if (!b.ownerVehicle.IsValid() || e.time < b.sectorTime) {
            // An owner beating its own time keeps its start time, so its ownership span runs on.
            // Only a new vehicle closes the old span and opens its own; the old owner's row may be
            // gone, in which case its span is dropped.
            if (e.vehicle != oldOwner) {
                if (oldOwner.IsValid()) {
                    if (SectorUpgradeComponent* owner = Find(b.ownerSectorComponent))
                        owner->sectorOwnershipTime += float(now - b.ownerVehicleTime);
                }
                b.ownerVehicleTime = now;
            }
            const double previous = b.sectorTime;
            b.lastSectorTime = previous;
            b.sectorTime = e.time;
            b.ownerVehicle = b.fastestVehicle = e.vehicle;
            b.ownerSectorComponent = b.fastestSectorComponent = e.sectorUpgrade;
            // A faster teammate inherits the levels. A new team starts afresh: with nothing where
            // levels are bought, otherwise at level 1. The output carries the new time minus the
            // previous one, so 31.5 against 32.0 gives -0.5, whereas a plain level rise carries 0.
            if (!sameTeam) {
                b.ownerTeam = team;
                if (bought)
                    std::fill(std::begin(b.stage), std::end(b.stage), 0u);
                else
                    b.stage[0] = 1;
                // Counts changes of team, not of vehicle; FinishCapture uses it to find the most
                // contested sector.
                ++b.ownerTeamCount;
                b.lastUpgradeLap = e.lap;
                if (numStageResults < worstCase)
                    stages[numStageResults++] = {e.vehicle, team, e.sector, b.stage[0], float(e.time - previous)};
            }
        }
    }
    tqAssertMsg(numStageResults <= worstCase, "numStageResults <= worstCase");
    tqAssertMsg(numEnergyResults <= worstCase, "numEnergyResults <= worstCase");

    // The results are spread out so that a reader can look them up by vehicle index. The array is
    // sized by the highest handle value, is empty when nothing changed, and a later result for the
    // same vehicle replaces an earlier one.
    u32 highest = 0;
    for (u32 i = 0; i < numStageResults; ++i) highest = std::max<u32>(highest, stages[i].vehicle.Value());
    SectorStageOutput* byVehicle = scope.New<SectorStageOutput[]>(highest);
    for (u32 i = 0; i < numStageResults; ++i) byVehicle[stages[i].vehicle.Index()] = stages[i];
    return {ArrayView<SectorEnergyOutput>(energy, numEnergyResults), ArrayView<SectorStageOutput>(byVehicle, highest)};
}

// Works in two passes: wheel contacts give energy changes for each row, then each owned sector
// pays plasma to its owner. It reads the levels as NewSectorTimes left them, and writes to the
// records only to store energy in the Give mode.
SectorUpgradeSystem::TickResult SectorUpgradeSystem::PostTick(Scope& scope, const Track* track,
                                                              const FrameTimeSample& time,
                                                              const GameVehicleSystem& vehicles) {
    tqPROFILE_ZONE("SectorUpgradeSystem_PostTick");
    const RaceRules& rules = Rules();
    constexpr u32 kContacts = 4;
    const u32 worstCase = kContacts * Capacity();
    SectorEnergyOutput* energy = scope.New<SectorEnergyOutput[]>(worstCase);
    u32 numEnergyResults = 0;
    const float dt = time.dt;
    const TrackSpatial* spatial = track ? track->GetTrackSpatial() : nullptr;

    for (const SectorUpgradeComponent& c : *this) {
        const VehiclePhysicsResult* physics = vehicles.GetPhysicsResult(c.vehicle);
        const EnergyComponentId row = SectorEnergyOf(vehicles, c.vehicle);
        if (!physics || !row.IsValid() || !track) continue;
        u32 used = 0;
        for (const WheelContact& contact : physics->contacts) {
            // Only contacts on active surfaces count towards the limit of four, so inactive ones
            // do not use it up. The limit per row keeps the total within worstCase.
            if (used == kContacts || numEnergyResults == worstCase) break;
            if (!contact.material) continue;
            const auto found = track->m_materialSectorKeys.find(contact.material);
            if (found == track->m_materialSectorKeys.end()) continue;
            const SectorMaterialKey key = found->second;
            // A surface of a fifth zone has no owner or level.
            if (key.sector >= s_numSectors) continue;
            BestSectorTime& b = m_bestSectorTimes[key.sector];
            if (b.ownerTeam == -1) continue;
            const u32 level = SectorLevelIndex(b.stage[0]);
            // Surfaces become active cumulatively: barriers from level 1, the track top from level
            // 2 and the track bottom at level 3.
            const bool active = (key.type == SectorMaterialKey::TrackBottom && level > 2) ||
                                (key.type == SectorMaterialKey::TrackTop && level > 1) ||
                                (key.type == SectorMaterialKey::Barrier && level > 0);
            if (!active) continue;
            ++used;

            // The owner's team never loses energy on its own surfaces, and gains only in the Gift
            // mode with capture allowed.
            if (c.teamId == b.ownerTeam) {
                if (rules.sectorUpgradeType != SectorUpgradeType::Gift || !rules.sectorCaptureAllowed) continue;
                // Forward speed scales the gain linearly between about 13.9, where it is 0, and
                // about 83.3, where it is 1. A speed of 50 gives 50 * 0.0144 - 0.2 = 0.52.
                const float speedFactor = std::clamp(physics->localVelocity.z * 0.0144f - 0.2f, 0.0f, 1.0f);
                float alignment = 1.0f;
                float loc = 0.0f;
                const TVec4<float>& p = physics->transform[3];
                // Without a track location the alignment stays 1, so the gain depends on speed
                // alone.
                if (spatial && spatial->PositionToLocation({p.x, p.y, p.z, 1.0f}, loc)) {
                    TVec4<float> at, dir;
                    spatial->ReadSample(loc, at, dir);
                    const TVec3<float> d{dir.x, dir.y, dir.z};
                    // The velocity is not normalised, so this acts as a gate more than an angle: a
                    // product of 1 or more with the track direction gives the full gain, and
                    // driving against the direction gives 0.
                    alignment = std::clamp(Dot(physics->velocity, d), 0.0f, 1.0f);
                }
                energy[numEnergyResults++] = {row, m_energyAdditionRate[level] * dt * speedFactor * alignment, 0.0f,
                                              EnergyComponentId()};
                continue;
            }
            if (!rules.sectorCaptureAllowed) continue;
            // Scaling by dt makes the loss independent of the tick rate. The sign comes from the
            // table, and the value is passed on unchanged.
            const float r = m_energySubtractionRate[level] * dt;
            switch (rules.sectorUpgradeType) {
                case SectorUpgradeType::Steal:
                    // One result names both sides: this row with its rate, and the owner's energy
                    // row with the share to transfer. If the owner's vehicle is gone, the second
                    // id is a default one.
                    energy[numEnergyResults++] = {row, r, m_transferEfficiency[level],
                                                  SectorEnergyOf(vehicles, b.ownerVehicle)};
                    break;
                case SectorUpgradeType::Give:
                    energy[numEnergyResults++] = {row, r, 0.0f, EnergyComponentId()};
                    // The store grows only when r is negative: r = -0.2 with an efficiency of 0.5
                    // adds 0.1. It waits in the sector until NewSectorTimes pays the owner.
                    b.collectedEnergy -= r * m_transferEfficiency[level];
                    break;
                case SectorUpgradeType::Take:
                    energy[numEnergyResults++] = {row, r, 0.0f, EnergyComponentId()};
                    break;
                // Gift, Pads and Loadout end here: in those modes a surface takes nothing from the
                // other teams.
                default:
                    break;
            }
        }
    }
    tqAssertMsg(numEnergyResults <= worstCase, "numEnergyResults <= worstCase");

    TickResult result{ArrayView<SectorEnergyOutput>(energy, numEnergyResults), {}};
    if (!rules.plasma) return result;
    // Each sector adds at most one result, so the loop needs no bounds check. A vehicle that owns
    // two sectors gets two results.
    constexpr u32 plasmaWorstCase = s_numSectors;
    SectorPlasmaOutput* plasma = scope.New<SectorPlasmaOutput[]>(plasmaWorstCase);
    u32 numPlasmaResults = 0;
    const float rates[4] = {rules.plasmaRateStage0, rules.plasmaRateStage1, rules.plasmaRateStage2,
                            rules.plasmaRateStage3};
    // With bought pads only the plasma slot, index 2, sets the rate, so a sector with just a
    // charge level pays the stage 0 rate. In the other modes the highest level of any slot counts.
    const bool padPlasma = rules.sectorUpgradeType == SectorUpgradeType::Pads && rules.sectorCaptureAllowed;
    for (const BestSectorTime& b : m_bestSectorTimes) {
        if (!b.ownerVehicle.IsValid()) continue;
        const GameVehicle* owner = vehicles.Find(b.ownerVehicle);
        if (!owner || !owner->m_plasma.Get().IsValid()) continue;
        const u32 level = SectorLevelIndex(padPlasma ? b.stage[2] : SectorHighestStage(b));
        plasma[numPlasmaResults++] = {owner->m_plasma.Get(), rates[level] * dt};
    }
    tqAssertMsg(numPlasmaResults <= plasmaWorstCase, "numPlasmaResults <= plasmaWorstCase");
    result.plasma = ArrayView<SectorPlasmaOutput>(plasma, numPlasmaResults);
    return result;
}

// Packs the levels into one mask per team, four bits per sector with sector 0 lowest. Each level
// keeps the bits of the one below and adds another. Level 2 in sector 1 gives 0x6 << 4 = 0x60 in
// its owner's mask.
SectorUpgradeSystem::TeamSectorKeyMasks SectorUpgradeSystem::GetBestSectorLevels() const {
    static constexpr u32 kNibbles[4] = {0x0, 0x4, 0x6, 0x7};
    TeamSectorKeyMasks out;
    for (u32 s = 0; s < s_numSectors; ++s) {
        const BestSectorTime& b = m_bestSectorTimes[s];
        // An unowned sector has team -1, which must not reach the array index.
        if (b.ownerTeam < 0 || b.ownerTeam >= s32(SectorKeyMask::kTeams)) continue;
        out.teamSectorKeyMask[b.ownerTeam] |= kNibbles[SectorLevelIndex(SectorHighestStage(b))] << (4 * s);
    }
    return out;
}

// Adds the spans still running at the given time, which NewSectorTimes would otherwise add only on
// the next takeover. The start times are not moved, so each call adds the whole span again: call
// it once, at the end, before reading GetBestSectorOwnership.
void SectorUpgradeSystem::FinishCapture(double now) {
    u32 mostBattled = 0;
    for (u32 s = 0; s < s_numSectors; ++s) {
        const BestSectorTime& b = m_bestSectorTimes[s];
        if (b.ownerVehicle.IsValid()) {
            if (SectorUpgradeComponent* owner = Find(b.ownerSectorComponent))
                owner->sectorOwnershipTime += float(now - b.ownerVehicleTime);
        }
        // The strict comparison keeps the lowest sector on a tie, and sector 0 when none was ever
        // captured.
        if (b.ownerTeamCount > m_bestSectorTimes[mostBattled].ownerTeamCount) mostBattled = s;
    }
    for (SectorUpgradeComponent& c : *this) {
        c.captureData.mostBattledSector = s32(mostBattled);
        c.captureData.mostSectorOwners = s32(m_bestSectorTimes[mostBattled].ownerTeamCount);
        if (!m_checkpoints) continue;
        const u32 numTimes = m_checkpoints->GetNextBestSectorTimes(
            c.checkpoint, ArrayView<float>(c.captureData.nextBestSectorTimes, s_numSectors));
        tqAssertMsg(numTimes == s_numSectors, "numTimes == numSectors");
    }
}

// Sums the closed ownership times of each team's rows, so a team with 20 and 15 beats a single
// vehicle with 30. The vehicle returned is the last row of the winning team, not its longest
// holder.
SectorUpgradeSystem::Ownership SectorUpgradeSystem::GetBestSectorOwnership() const {
    Ownership best{GameVehicleId(), 0};
    // Starting below 0 lets team 0 win with a sum of 0, so the result always names a team, though
    // its vehicle is unset if that team has no rows. Ties go to the lower team.
    float bestTime = -1.0f;
    // Every racing team, whatever the slot count.
    for (s32 t = 0; t < s32(SectorKeyMask::kTeams); ++t) {
        float sum = 0.0f;
        GameVehicleId last;
        for (const SectorUpgradeComponent& c : *this) {
            if (c.teamId != t) continue;
            tqAssertMsg(c.vehicle.IsValid(), "c->vehicle");
            sum += c.sectorOwnershipTime;
            last = c.vehicle;
        }
        if (sum > bestTime) {
            bestTime = sum;
            best = {last, t};
        }
    }
    return best;
}

// The shared gate of the buying calls: null unless the sector exists, the row owns it and the slot
// is in range. The sector is tested first because the next line indexes with it.
const BestSectorTime* SectorUpgradeSystem::OwnedSector(SectorUpgradeComponentId id, u32 sector, u32 slot) const {
    if (!tqVerifyMsg(sector < s_numSectors, "sectorIdx < s_numSectors")) return nullptr;
    const BestSectorTime& b = m_bestSectorTimes[sector];
    // The validity test is needed as well as the comparison, since an unset id could otherwise
    // match the unset owner of an empty sector.
    if (!tqVerifyMsg(id.IsValid() && id == b.ownerSectorComponent,
                     "id == m_bestSectorTimes[sectorIdx].ownerSectorComponent"))
        return nullptr;
    if (!tqVerifyMsg(slot < kSlots, "upgradeIdx < sizeof( ArraySize_( m_bestSectorTimes[sectorIdx].stage ).elems )"))
        return nullptr;
    return &b;
}

// A sector holds one kind of upgrade at a time. With levels {0, 2, 0, 0}, slot 1 can rise to 3 but
// slot 0 is refused; with all at 0, any slot can be started.
bool SectorUpgradeSystem::CanBeUpgraded(SectorUpgradeComponentId id, u32 sector, u32 slot) const {
    const BestSectorTime* b = OwnedSector(id, sector, slot);
    if (!b) return false;
    if (b->stage[slot] != 0) return b->stage[slot] < kMaxLevel;
    return SectorHighestStage(*b) == 0;
}

// Gives the price of the next level, so the current level is the offset within the slot's three
// prices: slot 2 at level 1 reads index 2 * 3 + 1 = 7. A refusal also gives 0, so ask
// CanBeUpgraded first to tell it from a free upgrade.
u32 SectorUpgradeSystem::GetUpgradeCost(SectorUpgradeComponentId id, u32 sector, u32 slot) const {
    const BestSectorTime* b = OwnedSector(id, sector, slot);
    if (!b) return 0;
    if (!tqVerifyMsg(b->stage[slot] < kMaxLevel, "3 > m_bestSectorTimes[sectorIdx].stage[upgradeIdx]")) return 0;
    // The price table covers slots 0 to 2; slot 3 would index past its nine entries.
    if (slot == 3) return 0;
    const u32 costIdx = slot * 3 + b->stage[slot];
    if (!tqVerifyMsg(costIdx < 9, "costIdx < sizeof( ArraySize_( m_padUpgradeCosts ).elems )")) return 0;
    return m_padUpgradeCosts[costIdx];
}

// Raises the level and nothing more. The caller has to ask CanBeUpgraded and settle the price from
// GetUpgradeCost beforehand, because the cost index moves on once the level has changed.
void SectorUpgradeSystem::Upgrade(SectorUpgradeComponentId id, u32 sector, u32 slot) {
    if (!OwnedSector(id, sector, slot)) return;
    u32& level = m_bestSectorTimes[sector].stage[slot];
    if (tqVerifyMsg(level < kMaxLevel, "3 > m_bestSectorTimes[sectorIdx].stage[upgradeIdx]")) ++level;
}

// Clears all four slots, whichever was bought; slot 0 is passed only to satisfy the ownership
// gate. Owner and best time stay, so the same row can buy again at once.
void SectorUpgradeSystem::Downgrade(SectorUpgradeComponentId id, u32 sector) {
    if (!OwnedSector(id, sector, 0)) return;
    std::fill(std::begin(m_bestSectorTimes[sector].stage), std::end(m_bestSectorTimes[sector].stage), 0u);
}

namespace {
// How far held energy covers a price in hundredths; nothing to pay is covered.
float SectorProgress(u32 cost, float held) {
    if (cost == 0) return 1.0f;
    // A price of 200 with 1.0 held gives 100 / 200 * 1.0 = 0.5.
    return std::clamp(100.0f / float(cost) * held, 0.0f, 1.0f);
}
}  // namespace

void SectorUpgradeSystem::GetUpgradeOptions(SectorUpgradeComponentId id, float held, UpgradeOptions& out) const {
    for (u32 s = 0; s < s_numSectors; ++s) {
        const BestSectorTime& b = m_bestSectorTimes[s];
        const bool owned = b.ownerVehicle.IsValid() && id.IsValid() && b.ownerSectorComponent == id;
        for (u32 k = 0; k < kSlots; ++k) {
            float& progress = out.progress[s * kSlots + k];
            u32& cost = out.cost[s * kSlots + k];
            if (!owned) {
                progress = 0.0f;
            } else if (b.stage[k] >= kMaxLevel) {
                progress = 1.0f;
                cost = 0;
            } else if (CanBeUpgraded(id, s, k)) {
                cost = GetUpgradeCost(id, s, k);
                progress = SectorProgress(cost, held);
            } else {
                progress = 0.0f;
                cost = 0;
            }
        }
    }
    for (u32 k = 0; k < kSlots; ++k) {
        // 0 stands for no price found, so zero costs are skipped and a slot without any price
        // reports full progress.
        u32 cheapest = 0;
        for (u32 s = 0; s < s_numSectors; ++s) {
            const u32 cost = out.cost[s * kSlots + k];
            if (cost != 0 && (cheapest == 0 || cost < cheapest)) cheapest = cost;
        }
        out.cheapestCost[k] = cheapest;
        out.cheapestProgress[k] = SectorProgress(cheapest, held);
    }
}

// Builds the snapshot in the frame scope, names included, so it must not be kept beyond that
// scope.
SectorData* SectorUpgradeSystem::GetSectorData(Scope& frameScope) const {
    SectorData* d = frameScope.New<SectorData>();
    for (u32 s = 0; s < s_numSectors; ++s) {
        const BestSectorTime& b = m_bestSectorTimes[s];
        memcpy(d->stages[s], b.stage, sizeof(b.stage));
        if (b.ownerVehicle.IsValid()) {
            tqAssertMsg(b.ownerSectorComponent.IsValid(), "bst.ownerSectorComponent");
            // The owner's row may have been released while the record still names it; the team
            // then keeps its initial value.
            if (const SectorUpgradeComponent* owner = Find(b.ownerSectorComponent)) d->ownerTeam[s] = owner->teamId;
            if (m_players) {
                for (const Player& p : *m_players) {
                    if (p.vehicle != b.ownerVehicle) continue;
                    d->ownerName[s] = ScopeStrDup(frameScope, p.name.c_str());
                    break;
                }
            }
        }
        d->sectorTime[s] = float(b.sectorTime);
        d->lastSectorTime[s] = float(b.lastSectorTime);
    }
    d->sectorCaptureAllowed = Rules().sectorCaptureAllowed;
    return d;
}

// Rows are walked in table order but written at their vehicle's index, so both arrays must be
// indexed by vehicle. A row whose index falls outside either array is skipped.
void SectorUpgradeSystem::ExportVisualData(ArrayView<SectorUpgradeData> out, ArrayView<const EnergyData> energy) const {
    tqPROFILE_ZONE("SectorUpgradeSystem");
    for (auto it = begin(); it != end(); ++it) {
        const SectorUpgradeComponent& c = *it;
        if (!tqVerifyMsg(c.vehicle.IsValid(), "c->vehicle")) continue;
        const u32 index = c.vehicle.Index();
        if (!tqVerifyMsg(index < out.Size() && index < energy.Size(), "index < out.Size()")) continue;
        const SectorUpgradeComponentId id = it.GetId();
        SectorUpgradeData& d = out[index];
        for (u32 s = 0; s < s_numSectors; ++s) {
            const BestSectorTime& b = m_bestSectorTimes[s];
            const bool captured = b.ownerVehicle.IsValid();
            d.isFastest[s] = captured && b.fastestSectorComponent == id;
            d.isOwner[s] = captured && b.ownerSectorComponent == id;
            for (u32 k = 0; k < kSlots; ++k) d.ownedStages[s][k] = d.isOwner[s] ? b.stage[k] : 0;
        }
        UpgradeOptions options;
        // The previously exported costs go in first, since GetUpgradeOptions leaves those of
        // unowned sectors alone. Without this copy they would be uninitialised or lost.
        memcpy(options.cost, d.upgradeCost, sizeof(options.cost));
        GetUpgradeOptions(id, energy[index].held, options);
        memcpy(d.upgradeProgress, options.progress, sizeof(options.progress));
        memcpy(d.upgradeCost, options.cost, sizeof(options.cost));
        memcpy(d.cheapestCost, options.cheapestCost, sizeof(options.cheapestCost));
        memcpy(d.cheapestProgress, options.cheapestProgress, sizeof(options.cheapestProgress));
        d.sectorOwnershipTime = c.sectorOwnershipTime;
        d.captureData = c.captureData;
    }
}

// The sector records lie outside the table's rows and need their own range check. Team -1 is
// accepted as no owner, and unset row ids pass because an uncaptured sector has none.
bool TableRowCheck<SectorUpgradeSystem>::Check(BitStreamBase&, SectorUpgradeSystem& system) {
    const u32 capacity = system.Capacity();
    for (const BestSectorTime& b : system.m_bestSectorTimes) {
        // An owner's row may have been released with its vehicle: a range
        // check, not a liveness one.
        if (b.ownerSectorComponent.IsValid() && b.ownerSectorComponent.Index() >= capacity) return false;
        if (b.fastestSectorComponent.IsValid() && b.fastestSectorComponent.Index() >= capacity) return false;
        if (b.ownerTeam < -1) return false;
        for (u32 level : b.stage)
            if (level > SectorUpgradeSystem::kMaxLevel) return false;
    }
    return true;
}

}  // namespace tavik

tqREGISTER_TYPE(tavik::CaptureData);
tqREGISTER_TYPE(tavik::SectorUpgradeComponent);
tqREGISTER_TYPE(tavik::BestSectorTime);
tqREGISTER_TYPE(tavik::SectorUpgradeSystem);
tqREGISTER_TYPE(tavik::OwnerRates);
tqREGISTER_TYPE(tavik::OwnerBonuses);
tqREGISTER_TYPE(tavik::OppositionPenalties);
tqREGISTER_TYPE(tavik::OppositionPenaltyToOwners);
tqREGISTER_TYPE(tavik::OppositionPenaltyOwnerPickups);
tqREGISTER_TYPE(tavik::SectorUpgradeCosts);
tqREGISTER_TYPE(tavik::OppositionRates);
tqREGISTER_TYPE(tavik::BuySectorOptions);
