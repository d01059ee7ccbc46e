/*
 * Keeps capsule-shaped effect areas, finds which one each vehicle's wheels touch, and paints them
 * onto the track's points for rendering. Allocating or releasing a capsule marks its sector keys
 * as changed; PostUpdate takes one changed key per call, empties its chains and starts a job that
 * repaints the key and rebuilds the GPU buffers. A painted point holds the root of a chain of
 * nodes, one per capsule, and points with the same chain share one run of shapes. InitializeScene
 * must run before anything can be painted.
 */
#include "gameplay/area_of_effect_system.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "vehicle/vd_vehicle.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/profile.h"
#include "tavik/core/thread/busy_wait.h"
#include "tavik/core/thread/job_pool.h"
#include "track/track.h"
#include "vehicle/game_vehicle.h"

namespace tavik {

constinit LogSwitch g_areaOfEffectLog("AreaOfEffect");

namespace {

TVec3<float> AoeSub(const TVec3<float>& a, const TVec3<float>& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// Distance from p to segment ab; a point for a == b. Capsules not laid yet
// (infinite ends) give infinity or NaN, which every caller rejects.
float AoeSegmentDistance(const TVec3<float>& p, const TVec3<float>& a, const TVec3<float>& b) {
    const TVec3<float> ab = AoeSub(b, a);
    const TVec3<float> ap = AoeSub(p, a);
    const float len2 = Dot(ab, ab);
    float t = 0.0f;
    // For a = (0,0,0), b = (10,0,0) and p = (3,4,0), t is 30 / 100 = 0.3 and the distance 4. The
    // clamp measures points beyond an end from that end.
    if (len2 > 0.0f) t = std::clamp(Dot(ap, ab) / len2, 0.0f, 1.0f);
    const TVec3<float> d{ap.x - t * ab.x, ap.y - t * ab.y, ap.z - t * ab.z};
    return Length(d);
}

TVec3<float> AoeTransformPoint(const Mat4& m, const TVec3<float>& p) {
    // With w = 1 the matrix's translation applies, as a position needs.
    const TVec4<float> r = TransformVec4(m, TVec4<float>{p.x, p.y, p.z, 1.0f});
    return {r.x, r.y, r.z};
}

// 32-bit FNV-1a from 0 over the ids' two bytes, low byte first.
u32 AoeHashId(u32 hash, AreaOfEffectComponentId id) {
    // Row 0 enters as 1: a value of 0 would leave a starting hash of 0 unchanged, and the chain
    // would hash like an empty one.
    const u32 v = id.Index() + 1;
    hash = (hash ^ (v & 0xFF)) * 16777619u;
    return (hash ^ ((v >> 8) & 0xFF)) * 16777619u;
}

}  // namespace

// One entry of an open-addressing hash table that maps a chain's hash to its run in the shape
// buffer.
struct AreaOfEffectSystem::ChainSlot {
    u32 hash;
    u32 word;  // (count << 24) | offset
    // Kept apart from hash, because 0 is a possible hash and cannot mark a free slot.
    u32 used;
};

AreaOfEffectComponentId AreaOfEffectSystem::AllocateShape(TrackEffectComponentId effectId, double spawnedAtTime,
                                                          TrackEffect::Type effectType, u8 ownerTeam,
                                                          u32 sectorKeyMask, u8 teamMask, bool highPriority,
                                                          const AreaOfEffectShape* capsule) {
    const AreaOfEffectComponentId id = Table::Allocate();
    // With no row taken, nothing changed on the track, so no key is marked.
    if (id == AreaOfEffectComponentId()) return id;
    // Bits 16-31 are no key: they match no wheel and index no chain list.
    AddChangedKeys(sectorKeyMask);
    AreaOfEffectComponent& c = *At(id);
    c.spawnedAtTime = spawnedAtTime;
    c.effectType = effectType;
    c.ownerTeam = ownerTeam;
    c.owner = effectId;
    c.teamMask = teamMask;
    c.flags = highPriority ? AreaOfEffectComponent::kHighPriority : 0;
    c.sectorKeyMask = sectorKeyMask;
    if (capsule) {
        c.shape = *capsule;
    } else {
        // A row without a capsule gets values that make distance minus radius infinite or NaN.
        // Both the wheel test and the painting reject that, so the row has no effect until a shape
        // is laid.
        const float inf = std::numeric_limits<float>::infinity();
        c.shape.pointA = c.shape.pointB = {inf, inf, inf};
        c.shape.radius = -inf;
        c.shape.shaderData = 0;
    }
    // The low byte is rebuilt from the arguments and the upper 24 bits stay as the capsule gave
    // them. Bits 0 to 2 hold the team and bit 3 the damaging flag: team 2 with a damaging effect
    // gives 2 | 8 = 10.
    c.shape.shaderData = (c.shape.shaderData & ~0xFFu) | (ownerTeam & 7u) | (IsDamaging(effectType) ? 8u : 0u);
    return id;
}

void AreaOfEffectSystem::Release(ArrayView<const AreaOfEffectComponentId> ids) {
    for (AreaOfEffectComponentId id : ids) {
        if (id == AreaOfEffectComponentId()) continue;
        // The mask must be read while the row still exists. Its keys need a repaint, or their
        // points would keep chains that name the released row.
        if (const AreaOfEffectComponent* c = Find(id)) AddChangedKeys(c->sectorKeyMask);
        Table::Release(id);
    }
}

void AreaOfEffectSystem::InitializeScene(Scope& sceneScope, Track& track) {
    // A job still running uses the arrays that are replaced below.
    WaitForJob();
    m_track = &track;
    const u32 n = track.m_pointClouds.NumPoints();
    m_numPoints = n;
    m_trackVisualRootPlus1 = sceneScope.New<u32[]>(n);
    m_pointWords = sceneScope.New<u32[]>(n);
    m_shapeBuffer = sceneScope.New<AreaOfEffectShape[]>(n);
    // The n nodes are shared by all points under the key, so overlapping capsules can use them up;
    // painting stops then.
    for (TrackVisualList& list : m_trackVisuals) list = {sceneScope.New<TrackVisual[]>(n), 0, n};
    // A power of two, so that a hash can be masked to a slot. For 1000 points it grows to 2048;
    // being at least twice the point count, short of the cap, it leaves free slots that end each
    // probe.
    m_numChainSlots = 2;
    while (m_numChainSlots < 2 * u64(n) && m_numChainSlots < 0x80000000u) m_numChainSlots *= 2;
    // BuildGpuBuffers zeroes this table at the start of each build, so its contents do not matter
    // here.
    m_chainSlots = sceneScope.Alloc<ChainSlot>(m_numChainSlots);
}

AreaOfEffectSystem::SortedOrder AreaOfEffectSystem::GetSortedOrder(Scope& frameScope) const {
    tqPROFILE_ZONE("Sort");
    u32* rows = frameScope.Alloc<u32>(Count());
    u32 numComponents = 0;
    u32 keyMask = 0;
    for (Iterator it = begin(); it != end(); ++it) {
        if (!tqVerifyMsg(numComponents < Count(), "numComponents == Size()")) break;
        rows[numComponents++] = it.Index();
        // The union of all rows' keys lets BuildGpuBuffers skip keys that no capsule uses.
        keyMask |= it->sectorKeyMask;
    }
    tqAssertMsg(numComponents == Count(), "numComponents == Size()");
    const AreaOfEffectComponent* data = Rows();
    // Lowest priority first. Equal keys fall back on the row index so that
    // every machine replaying the same rows picks the same capsule.
    std::sort(rows, rows + numComponents, [data](u32 a, u32 b) {
        const AreaOfEffectComponent& ca = data[a];
        const AreaOfEffectComponent& cb = data[b];
        const bool ha = ca.flags & AreaOfEffectComponent::kHighPriority;
        const bool hb = cb.flags & AreaOfEffectComponent::kHighPriority;
        // High priority sorts last, and users of the order prefer the end. Among normal rows the
        // oldest comes last, among high ones the newest: normal rows spawned at 10 and 20 and high
        // ones at 5 and 8 give 20, 10, 5, 8, so the one from 8 wins.
        if (ha != hb) return hb;
        if (ca.spawnedAtTime != cb.spawnedAtTime)
            return ha ? ca.spawnedAtTime < cb.spawnedAtTime : ca.spawnedAtTime > cb.spawnedAtTime;
        return a < b;
    });
    return {ArrayView<const u32>(rows, numComponents), keyMask};
}

ArrayView<AoeResult> AreaOfEffectSystem::PreTick(Scope& frameScope, const GameVehicleSystem& vehicles) {
    tqPROFILE_ZONE("AreaOfEffectSystem");
    if (!m_track || Count() == 0) return {};
    const SortedOrder order = GetSortedOrder(frameScope);
    // One result per vehicle is enough room, because the search stops at the first capsule
    // touched.
    AoeResult* results = frameScope.Alloc<AoeResult>(vehicles.Capacity());
    u32 numResults = 0;
    for (GameVehicleSystem::Iterator it = vehicles.begin(); it != vehicles.end(); ++it) {
        const GameVehicle& v = *it;
        if (!v.m_activeVisual) continue;
        const VehiclePhysicsResult* physics = vehicles.GetPhysicsResult(it.GetId());
        if (!physics) continue;
        tqPROFILE_ZONE("Vehicle");
        TVec3<float> points[4];
        float thresholds[4];
        u32 numPoints = 0;
        for (const WheelContact& contact : physics->contacts) {
            if (numPoints == 4) break;
            // Without the car state there is no touch distance to test with.
            if (contact.wheelIdx >= 4 || !physics->stateBackup) continue;
            const TVec4<float>& marker = v.m_wheelTopPositions[contact.wheelIdx];
            points[numPoints] = AoeTransformPoint(physics->transform, {marker.x, marker.y, marker.z});
            // From the suspension's top mount down to the ground under the tyre.
            const WheelState& wheel = physics->stateBackup->wheels[contact.wheelIdx];
            thresholds[numPoints] = wheel.cur_spring_len + wheel.loadedRadius;
            ++numPoints;
        }
        if (numPoints == 0) continue;
        // A team outside 0..7 has no bit in an 8-bit mask.
        const u32 teamBit = v.m_teamId >= 0 && v.m_teamId < 8 ? 1u << v.m_teamId : 0u;
        const u32 keys = physics->surfaceMask;
        // Walks from the highest priority down, so the first capsule touched is the one that
        // counts. The mask tests come first because they are cheaper than the distances.
        for (u32 i = order.rows.Size(); i-- > 0;) {
            const AreaOfEffectComponent& c = Rows()[order.rows[i]];
            if (!(c.teamMask & teamBit) || !(c.sectorKeyMask & keys)) continue;
            // A wheel touches when its top mount is nearer to the capsule's surface than to the
            // ground. With the mount 0.9 from the axis, a radius of 0.5, a spring length of 0.3
            // and a loaded radius of 0.35, 0.4 < 0.65 holds.
            bool touched = false;
            for (u32 p = 0; p < numPoints && !touched; ++p)
                touched = AoeSegmentDistance(points[p], c.shape.pointA, c.shape.pointB) - c.shape.radius < thresholds[p];
            if (!touched) continue;
            results[numResults++] = {c.owner, it.GetId()};
            break;
        }
    }
    return {results, numResults};
}

u32 AreaOfEffectSystem::ApplyComponentsToTrack(Scope& frameScope, PaintJob& outJob) {
    // Bits that are no key are dropped first; they would otherwise be picked below and index past
    // the lists.
    m_changedKeys &= kKeyBitsMask;
    if (m_changedKeys == 0) return 0;
    // The search starts after the key served last, so one that changes every frame cannot hold
    // back the others. With 3 served last and keys 1 and 3 changed, it wraps round and picks 1.
    // The mask is not 0 here, so the loop ends.
    u32 bit = (m_lastUpdatedBit + 1) % 32;
    while (!(m_changedKeys & (1u << bit))) bit = (bit + 1) % 32;
    m_lastUpdatedBit = bit;
    m_changedKeys &= ~(1u << bit);
    tqLogInfoIf(g_areaOfEffectLog, "Updating bit #%d", int(bit));

    const SortedOrder order = GetSortedOrder(frameScope);
    // Emptying the list makes the roots that point into it stale, so the roots of this key's
    // points are zeroed below; 0 means no chain.
    m_trackVisuals[bit].count = 0;
    if (m_track) {
        tqPROFILE_ZONE("MemsetSectors");
        for (const TrackPointCloud& cloud : m_track->m_pointClouds.Clouds(bit)) {
            for (const gx::PointCloudCluster& cluster : cloud.clusters) {
                if (cluster.numPoints == 0) continue;
                // Cluster ids count from the start of their cloud; firstPointId turns them into
                // indices into the arrays that span the whole track.
                const u32 idBegin = cloud.firstPointId + cluster.IdBegin();
                const u32 idEnd = cloud.firstPointId + cluster.IdEnd();
                if (!tqVerifyMsg(idBegin <= idEnd, "idBegin <= idEnd")) continue;
                if (!tqVerifyMsg(idEnd <= m_numPoints, "idEnd <= m_trackVisualRootPlus1.Size()")) continue;
                std::memset(m_trackVisualRootPlus1 + idBegin, 0, (idEnd - idBegin) * sizeof(u32));
            }
        }
    }
    outJob = {this, bit, order};
    return order.keyMask;
}

void AreaOfEffectSystem::ApplyComponentToTrackCluster(u32 rowIndex, const TVec4<float>& sphere, u32 idBegin,
                                                      u32 idEnd, const float* xs, const float* ys, const float* zs,
                                                      const Mat4& worldToCloud, TrackVisualList& visuals) {
    const AreaOfEffectComponent& c = Rows()[rowIndex];
    const AreaOfEffectComponentId id = AreaOfEffectComponentId::FromIndex(rowIndex);
    // The capsule is moved into the cloud's space once, instead of moving each point to the world.
    // The transform is rigid, so the radius needs no scaling.
    const TVec3<float> a = AoeTransformPoint(worldToCloud, c.shape.pointA);
    const TVec3<float> b = AoeTransformPoint(worldToCloud, c.shape.pointB);
    const float r = c.shape.radius;
    // Written as "not within" so that a capsule not laid yet (NaN) is out.
    if (!(AoeSegmentDistance({sphere.x, sphere.y, sphere.z}, a, b) - (sphere.w + r) <= kPaintReach)) return;
    if (!tqVerifyMsg(idBegin <= idEnd && idEnd <= m_numPoints, "idEnd <= m_trackVisualRootPlus1.Size()")) return;
    for (u32 i = 0; i < idEnd - idBegin; ++i) {
        if (!(AoeSegmentDistance({xs[i], ys[i], zs[i]}, a, b) - r <= kPaintReach)) continue;
        if (visuals.count >= visuals.capacity) return;  // full: the rest goes unpainted
        // i indexes the cluster's own coordinates, while the chain roots are indexed across the
        // track.
        const u32 point = idBegin + i;
        const u32 nodeIndex = visuals.count + 1;
        const u32 previousRoot = m_trackVisualRootPlus1[point];
        u32 backLink = 0;
        if (previousRoot) {
            if (!tqVerifyMsg(previousRoot < nodeIndex, "previousRoot < nodeIndex")) continue;
            // The link is the distance back to the previous node, which fits 16 bits where an
            // index may not: a previous root of 5 and a new one of 12 give 7. When it does not
            // fit, the point keeps its older chain and misses this capsule.
            backLink = nodeIndex - previousRoot;
            // A cut link would splice this point onto another point's chain.
            if (backLink > 0xFFFF) continue;
        }
        visuals.nodes[visuals.count++] = {id, u16(backLink)};
        m_trackVisualRootPlus1[point] = nodeIndex;
    }
}

void AreaOfEffectSystem::PaintKey(u32 keyBit, ArrayView<const u32> order) {
    tqPROFILE_ZONE("SectorKey");
    if (!m_track || !tqVerifyMsg(keyBit < kNumKeyBits, "CountBitsSet(keyBit) == 1")) return;
    TrackVisualList& visuals = m_trackVisuals[keyBit];
    ArrayView<const TrackPointCloud> clouds = m_track->m_pointClouds.Clouds(keyBit);
    // Capsules must be the outer loop, in rising priority. Each new node becomes its point's root,
    // so the capsule painted last heads the chain and is read first.
    for (u32 row : order) {
        if (!(Rows()[row].sectorKeyMask & (1u << keyBit))) continue;
        for (const TrackPointCloud& cloud : clouds) {
            const Mat4 worldToCloud = InverseRigid(cloud.transform);
            for (u32 k = 0; k < cloud.clusters.Size(); ++k) {
                const gx::PointCloudCluster& cluster = cloud.clusters[k];
                if (cluster.numPoints == 0) continue;
                ApplyComponentToTrackCluster(row, cloud.clusterSpheres[k], cloud.firstPointId + cluster.IdBegin(),
                                             cloud.firstPointId + cluster.IdEnd(), cluster.xs.Get(),
                                             cluster.ys.Get(), cluster.zs.Get(), worldToCloud, visuals);
            }
        }
    }
}

// Rebuilds the words and shapes for all keys in the mask, not just the repainted one, because
// their runs are packed into one shared buffer. The chains of the other keys are still those of
// their last repaint.
void AreaOfEffectSystem::BuildGpuBuffers(u32 keyMask) {
    if (m_numPoints) std::memset(m_pointWords, 0, m_numPoints * sizeof(u32));
    if (!m_track) return;
    tqPROFILE_ZONE("BuildGpuBuffers");
    std::memset(static_cast<void*>(m_chainSlots), 0, m_numChainSlots * sizeof(ChainSlot));
    const u32 slotMask = m_numChainSlots - 1;
    u32 offset = 0;
    for (u32 bit = 0; bit < kNumKeyBits; ++bit) {
        if (!(keyMask & (1u << bit))) continue;
        tqPROFILE_ZONE("SectorKey");
        const TrackVisualList& visuals = m_trackVisuals[bit];
        for (const TrackPointCloud& cloud : m_track->m_pointClouds.Clouds(bit)) {
            for (const gx::PointCloudCluster& cluster : cloud.clusters) {
                if (cluster.numPoints == 0) continue;
                const u32 idBegin = cloud.firstPointId + cluster.IdBegin();
                const u32 idEnd = std::min(cloud.firstPointId + cluster.IdEnd(), m_numPoints);
                for (u32 point = idBegin; point < idEnd; ++point) {
                    const u32 root = m_trackVisualRootPlus1[point];
                    if (root == 0 || !tqVerifyMsg(root <= visuals.count, "root <= count")) continue;
                    // The newest node first; a chain longer than the count
                    // byte ends at 255 capsules.
                    u32 hash = 0;
                    u32 length = 0;
                    for (u32 node = root - 1;;) {
                        const TrackVisual& v = visuals.nodes[node];
                        if (!tqVerifyMsg(v.data != AreaOfEffectComponentId(0), "data != AreaOfEffectComponentId(0)"))
                            break;
                        hash = AoeHashId(hash, v.data);
                        // A link of 0 marks the oldest node, and one larger than node would wrap
                        // below index 0. Root 12 starts at node 11, and a link of 7 leads to node
                        // 4, which is root 5.
                        if (++length == kMaxChain || v.backLink == 0 || v.backLink > node) break;
                        node -= v.backLink;
                    }
                    if (length == 0) continue;
                    u32 slot = hash & slotMask;
                    while (m_chainSlots[slot].used && m_chainSlots[slot].hash != hash) slot = (slot + 1) & slotMask;
                    ChainSlot& entry = m_chainSlots[slot];
                    // The first point with a given chain writes its shapes; later points with the
                    // same hash only take over the word.
                    if (!entry.used) {
                        u32 count = 0;
                        // Follows the same links as the hashing loop, but also stops when the
                        // shape buffer is full, so count can be less than length.
                        for (u32 node = root - 1; count < length && offset + count < m_numPoints;) {
                            const TrackVisual& v = visuals.nodes[node];
                            m_shapeBuffer[offset + count++] = Rows()[v.data.Index()].shape;
                            if (v.backLink == 0 || v.backLink > node) break;
                            node -= v.backLink;
                        }
                        // Three shapes from offset 10 give 0x0300000A. The limit on chain length
                        // keeps the count within the top byte.
                        entry = {hash, (count << 24) | (offset & 0xFFFFFF), 1};
                        offset += count;
                    }
                    m_pointWords[point] = entry.word;
                }
            }
        }
    }
}

void AreaOfEffectSystem::RunPaintJob(const PaintJob& job) {
    tqPROFILE_ZONE("AreaOfEffectJob");
    AreaOfEffectSystem& self = *job.system;
    self.PaintKey(job.keyBit, job.order.rows);
    // Must follow PaintKey, whose fresh chains it reads.
    self.BuildGpuBuffers(job.order.keyMask & kKeyBitsMask);
    tqAssertMsg(self.m_jobRunning == 1, "m_jobRunning == 1");
    // Cleared last: whoever waits on the flag takes 0 to mean that the buffers are complete.
    self.m_jobRunning = 0;
}

void AreaOfEffectSystem::PaintJobEntry(void* data, internal::ThreadId*) {
    RunPaintJob(*static_cast<const PaintJob*>(data));
}

LockedView<AreaOfEffectVisual*> AreaOfEffectSystem::PostUpdate(Scope& frameScope) {
    tqPROFILE_ZONE("AreaOfEffectSystem");
    PaintJob job;
    if (ApplyComponentsToTrack(frameScope, job) == 0) return {};
    {
        tqPROFILE_ZONE("WaitForRenderer");
        // Taken before the job starts, since the job rewrites the buffers that earlier views point
        // to.
        m_renderLock.Lock(true);
    }
    // The job may run after this call has returned, so it gets a copy in the frame scope rather
    // than the local one.
    PaintJob* record = frameScope.New<PaintJob>(job);
    tqAssertMsg(m_jobRunning == 0, "m_jobRunning == 0");
    // Set before the push: a worker could otherwise finish first, and its reset would be
    // overwritten by this 1, leaving waiters stuck.
    m_jobRunning = 1;
    // On a thread without a pool the job runs right here, and the flag is back at 0 before the
    // view is returned.
    internal::ThreadId* thread = GetCurrentThreadInfo();
    if (thread && thread->pool)
        static_cast<JobPool*>(thread->pool)->PushJob(JobPool::Job{&PaintJobEntry, record});
    else
        RunPaintJob(*record);
    AreaOfEffectVisual* visual = frameScope.New<AreaOfEffectVisual>();
    // A pointer to the flag, not its value, so the view's user can see when the job ends.
    visual->jobRunning = &m_jobRunning;
    visual->pointWords = PointWords();
    visual->shapes = ShapeBuffer();
    return LockedView<AreaOfEffectVisual*>(visual, m_renderLock);
}

void AreaOfEffectSystem::WaitForJob() const { BusyWaitUntilZero(m_jobRunning, 0, true, false); }

}  // namespace tavik

tqREGISTER_TYPE(tavik::AreaOfEffectShape);
tqREGISTER_TYPE(tavik::AreaOfEffectComponent);
tqREGISTER_TYPE(tavik::AreaOfEffectSystem);
