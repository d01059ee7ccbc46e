/*
 * Keeps one energy value from 0 to 1 for each track surface point and lets vehicles drain or
 * refill the points they touch. InitializeScene checks the track's clouds, allocates the cells and
 * applies the stage 0 rules; ApplySectorStages later switches surfaces on or off as sectors change
 * stage. PostTick first regenerates waiting cells, then finds the points near each vehicle, moves
 * energy between them and the vehicle, and returns one summed result per affected vehicle. The
 * cell array and the waiting list are shared by all vehicles, so an earlier row's draining is seen
 * by later rows in the same tick.
 */
#include "gameplay/sector_cells_system.h"

#include <algorithm>
#include <cstring>

#include "gameplay/sector_upgrade_system.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/profile.h"
#include "track/track.h"
#include "vehicle/game_vehicle.h"

namespace tavik {

namespace {

// Level 3 and anything above it share the last stage's rules.
const RRCellCollection& SectorCellRule(const RaceRules& rules, u32 level) {
    switch (level) {
        case 0: return rules.sectorStage0;
        case 1: return rules.sectorStage1;
        case 2: return rules.sectorStage2;
        default: return rules.sectorStage3;
    }
}

// Who may drain a surface type; null for a type that is no surface.
const RRCellAccess* SectorCellAccess(const RRCellCollection& rule, u32 type) {
    switch (type) {
        case SectorMaterialKey::TrackBottom: return &rule.bottom;
        case SectorMaterialKey::TrackTop: return &rule.top;
        case SectorMaterialKey::Barrier: return &rule.barrier;
        default: return nullptr;
    }
}

// Every point index a cloud names must fall inside the cell array.
bool SectorCloudFits(const TrackPointCloud& cloud, u64 numCells) {
    // Two checks because the cells are reached in two ways: PostTick uses the listed ids, while
    // FillPointCloud walks the whole range up to IdEnd, which is exclusive. The sums are made in
    // 64 bits so that a large firstPointId cannot wrap round and appear to fit.
    for (const gx::PointCloudCluster& cluster : cloud.clusters) {
        if (cluster.numPoints == 0) continue;
        const u32* ids = cluster.id.Get();
        for (u32 j = 0; j < cluster.numPoints; ++j)
            if (u64(cloud.firstPointId) + ids[j] >= numCells) return false;
        if (u64(cloud.firstPointId) + cluster.IdEnd() > numCells) return false;
    }
    return true;
}

// A touched cell and the drain rate of the surface it was found on. The rate is stored per touch
// because one vehicle can touch surfaces with different rates.
struct SectorTouch {
    u32 index;
    float rate;
};

// A list carved from the tick scope, doubled when full.
struct SectorTouchList {
    Scope& scope;
    SectorTouch* items = nullptr;
    u32 size = 0;
    u32 room = 0;

    void Push(const SectorTouch& t) {
        // Room grows 32, 64, 128 and so on. The outgrown array is not freed here; it belongs to
        // the scope. The size test keeps memcpy away from the null pointer of the first push.
        if (size == room) {
            const u32 grown = room ? room * 2 : 32;
            SectorTouch* bigger = scope.Alloc<SectorTouch>(grown);
            if (size) memcpy(bigger, items, size * sizeof(SectorTouch));
            items = bigger;
            room = grown;
        }
        items[size++] = t;
    }
};

}  // namespace

SectorCellsSystem::~SectorCellsSystem() {
    // The cells are held through a plain view, so the array allocated in InitializeScene must be
    // deleted by hand. The track is only borrowed and is left alone.
    tqAssertMsg(!m_cellsLock.dbg_IsLocked(), "!m_cellsLock.dbg_IsLocked()");
    delete[] m_energyCells.Data();
    delete m_depletedCells;
}

const RaceRules& SectorCellsSystem::Rules() const {
    // Without rules, a default-constructed RaceRules stands in, so callers need no null check.
    static const RaceRules kDefaults;
    return m_raceRules ? *m_raceRules : kDefaults;
}

bool SectorCellsSystem::InitializeScene(Track& track) {
    // Runs once per object. The test on m_track also catches a second call after a track with no
    // points, where the cell pointer is still null.
    if (!tqVerifyMsg(!m_energyCells.Data() && !m_track, "!m_energyCells")) return false;
    const u32 numCells = track.m_pointClouds.NumPoints();
    for (u32 bit = 0; bit < TrackPointClouds::kNumKeys; ++bit) {
        for (const TrackPointCloud& cloud : track.m_pointClouds.Clouds(bit)) {
            // Cells indexed past the array would write over the heap.
            if (!tqVerifyMsg(SectorCloudFits(cloud, numCells), "pointId < numPoints")) return false;
        }
    }
    // Nothing is stored until every cloud has passed, so a refused track leaves the object as it
    // was.
    m_track = &track;
    float* cells = numCells ? new float[numCells] : nullptr;
    std::fill(cells, cells + numCells, 1.0f);
    m_energyCells = ArrayView<float>(cells, numCells);
    // A null list means no regeneration: PostTick then neither records drained cells nor refills
    // them over time.
    if (Rules().cellRegenRate > 0.0f) m_depletedCells = new rde::vector<u32>();
    const RRCellCollection& rule = Rules().sectorStage0;
    for (u32 s = 0; s < kSectors; ++s) {
        SetCellsEnabled(s, SectorMaterialKey::TrackTop, rule.top != RRCellAccess::NoOne);
        SetCellsEnabled(s, SectorMaterialKey::TrackBottom, rule.bottom != RRCellAccess::NoOne);
        SetCellsEnabled(s, SectorMaterialKey::Barrier, rule.barrier != RRCellAccess::NoOne);
    }
    return true;
}

void SectorCellsSystem::SetCellsEnabled(u32 sector, u32 type, bool enabled) {
    if (!m_track || sector >= kSectors || type >= SectorMaterialKey::TYPE_COUNT) return;
    // Clouds are grouped by sector * TYPE_COUNT + type, the same number PostTick takes apart from
    // a surface mask bit. Cells are filled only when the enabled state changes; repeating the
    // current state must not refill cells that vehicles have drained.
    for (TrackPointCloud& cloud : m_track->m_pointClouds.Clouds(sector * SectorMaterialKey::TYPE_COUNT + type)) {
        if (cloud.enabled && !enabled) FillPointCloud(cloud, 0.0f);
        if (!cloud.enabled && enabled) FillPointCloud(cloud, 1.0f);
        cloud.enabled = enabled;
    }
}

// Writes every cell in each cluster's id range, without touching the waiting list. A cell set to 0
// here does not begin to regenerate because of it.
void SectorCellsSystem::FillPointCloud(const TrackPointCloud& cloud, float value) {
    for (const gx::PointCloudCluster& cluster : cloud.clusters) {
        if (cluster.numPoints == 0) continue;
        const u32 end = cluster.IdEnd();
        for (u32 id = cluster.IdBegin(); id < end; ++id) {
            const u64 index = u64(cloud.firstPointId) + id;
            if (tqVerifyMsg(index < m_energyCells.Size(), "index < m_energyCells.Size()")) m_energyCells[u32(index)] = value;
        }
    }
}

void SectorCellsSystem::ApplySectorStages(ArrayView<const SectorStageOutput> stages) {
    for (const SectorStageOutput& e : stages) {
        // Entries without a vehicle or with a sector out of range are ignored. If two entries name
        // the same sector, the later one decides.
        if (!e.vehicle.IsValid()) continue;
        if (e.sector < 0 || e.sector >= s32(kSectors)) continue;
        const RRCellCollection& rule = SectorCellRule(Rules(), e.stage);
        const u32 s = u32(e.sector);
        SetCellsEnabled(s, SectorMaterialKey::TrackTop, rule.top != RRCellAccess::NoOne);
        SetCellsEnabled(s, SectorMaterialKey::TrackBottom, rule.bottom != RRCellAccess::NoOne);
        SetCellsEnabled(s, SectorMaterialKey::Barrier, rule.barrier != RRCellAccess::NoOne);
    }
}

SectorCellsSystem::TickResult SectorCellsSystem::PostTick(Scope& scope, const FrameTimeSample& time,
                                                          const GameVehicleSystem& vehicles,
                                                          const s32 (&ownerTeam)[4], const u32 (&level)[4],
                                                          u32 sectorCount) {
    tqPROFILE_ZONE("SectorCellsSystem_PostTick");
    const RaceRules& rules = Rules();
    const float dt = time.dt;

    // Regeneration runs before any draining, so a cell drained in this tick gets its first refill
    // in the next.
    if (m_depletedCells) {
        rde::vector<u32>& list = *m_depletedCells;
        u32 kept = 0;
        for (u32 i = 0; i < list.size(); ++i) {
            float& cell = m_energyCells[list[i]];
            cell += rules.cellRegenRate * dt;
            // Set to exactly 1 because the drain step below recognises a full cell by equality. At
            // 0.75 with a gain of 0.5, the sum 1.25 becomes 1 and the cell leaves the list;
            // unfinished cells are moved down over the gaps, keeping their order.
            if (cell >= 1.0f) {
                cell = 1.0f;
                continue;
            }
            list[kept++] = list[i];
        }
        list.resize(kept);
    }

    // Each row adds at most one result, so the table's capacity bounds the output. The array lives
    // in the caller's scope, and the returned result points into it.
    const u32 worstCase = Capacity();
    SectorCellOutput* out = scope.New<SectorCellOutput[]>(worstCase);
    u32 numEnergyResults = 0;
    if (!m_track) return {};
    const u32 sectors = std::min(sectorCount, kSectors);

    for (const SectorCellComponent& c : *this) {
        const GameVehicle* v = vehicles.Find(c.vehicle);
        const VehiclePhysicsResult* physics = vehicles.GetPhysicsResult(c.vehicle);
        // A row needs its vehicle, a physics result and an energy component; without the last
        // there is nowhere to book the energy.
        if (!v || !physics || !v->m_energy.Get().IsValid()) continue;
        const TVec4<float>& p = physics->transform[3];
        const float speed = physics->speed;
        SectorTouchList touching{scope};
        {
            tqPROFILE_ZONE("PointCloud_Intersection");
            // Visits the set bits from lowest to highest, clearing one each round. The loop
            // condition also keeps zero away from __builtin_ctz, whose result is undefined for it.
            for (u32 mask = physics->surfaceMask; mask != 0; mask &= mask - 1) {
                const u32 bit = u32(__builtin_ctz(mask));
                const u32 type = bit % SectorMaterialKey::TYPE_COUNT;
                const u32 sector = bit / SectorMaterialKey::TYPE_COUNT;
                // A fifth zone's surfaces have no owner or level.
                if (sector >= sectors) continue;
                // Access is decided from the level passed in, not from the cloud's enabled flag,
                // so level has to agree with the stages given to ApplySectorStages.
                const RRCellAccess* who = SectorCellAccess(SectorCellRule(rules, level[sector]), type);
                if (!who || *who == RRCellAccess::NoOne) continue;
                float rate = rules.cellFreeDrainRate;
                if (*who == RRCellAccess::Owner)
                    rate = ownerTeam[sector] == v->m_teamId ? rules.cellOwnerDrainRate : rules.cellOpponentDrainRate;
                // A zero rate could move no energy, so the costly point search is skipped.
                if (rate == 0.0f) continue;
                for (const TrackPointCloud& cloud : m_track->m_pointClouds.Clouds(bit)) {
                    // Into the cloud's frame: the transform's rows are its axes.
                    const Mat4& m = cloud.transform;
                    const TVec3<float> d{p.x - m[3].x, p.y - m[3].y, p.z - m[3].z};
                    const TVec3<float> local{Dot(d, {m[0].x, m[0].y, m[0].z}), Dot(d, {m[1].x, m[1].y, m[1].z}),
                                             Dot(d, {m[2].x, m[2].y, m[2].z})};
                    for (u32 k = 0; k < cloud.clusters.Size() && k < cloud.clusterSpheres.Size(); ++k) {
                        const gx::PointCloudCluster& cluster = cloud.clusters[k];
                        const TVec4<float>& sphere = cloud.clusterSpheres[k];
                        const TVec3<float> toCentre{local.x - sphere.x, local.y - sphere.y, local.z - sphere.z};
                        // Rejects a whole cluster when its bounding sphere, widened by the touch
                        // radius, does not reach the vehicle's position. Only the clusters left
                        // over are tested point by point.
                        if (Length(toCentre) - (sphere.w + kTouchRadius) > 0.0f) continue;
                        const float* xs = cluster.xs.Get();
                        const float* ys = cluster.ys.Get();
                        const float* zs = cluster.zs.Get();
                        const u32* ids = cluster.id.Get();
                        for (u32 j = 0; j < cluster.numPoints; ++j) {
                            const TVec3<float> q{xs[j] - local.x, ys[j] - local.y, zs[j] - local.z};
                            if (LengthSquared(q) <= kTouchRadius * kTouchRadius)
                                touching.Push({cloud.firstPointId + ids[j], rate});
                        }
                    }
                }
            }
        }
        float total = 0.0f;
        for (u32 i = 0; i < touching.size; ++i) {
            const SectorTouch& t = touching.items[i];
            // No bounds check is needed: InitializeScene has already refused any track whose ids
            // fall outside the array.
            float& cell = m_energyCells[t.index];
            const float value = cell;
            const float d = speed * dt * t.rate;
            float taken;
            // The amount grows with distance travelled, and a cell cannot give more than it holds.
            // With speed 50, dt 0.02 and rate 0.5, d is 0.5: a full cell drops to 0.5, while one
            // at 0.25 gives 0.25 and ends at 0.
            if (d > 0.0f) {
                taken = std::min(value, d);
                cell = std::max(value - taken, 0.0f);
                // Only a full cell starts waiting: a partly drained one waits already.
                if (value == 1.0f && m_depletedCells) m_depletedCells->push_back(t.index);
            } else {
                // A negative d puts energy back, up to a full cell. At 0.75 with d -0.5, taken is
                // -0.25 and the cell ends at 1. When d is 0, as for a standing vehicle, nothing
                // moves.
                taken = std::max(value - 1.0f, d);
                cell = std::min(value - taken, 1.0f);
            }
            total += taken;
        }
        // A negative total means the vehicle gave more than it took. Ten cells yielding 0.5 each
        // make 5, reported as 0.005; a total of exactly 0 produces no entry.
        if (total != 0.0f && numEnergyResults < worstCase) out[numEnergyResults++] = {v->m_energy.Get(), total * 0.001f};
    }
    tqAssertMsg(numEnergyResults <= worstCase, "numEnergyResults <= worstCase");
    return {out, numEnergyResults};
}

}  // namespace tavik

tqREGISTER_TYPE(tavik::SectorCellComponent);
tqREGISTER_TYPE(tavik::SectorCellsSystem);
