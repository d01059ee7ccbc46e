#pragma once
// The capsules of the live track effects. Per tick they are tested against
// the contacting wheels of every vehicle (one touched effect per vehicle);
// per frame one sector-key bit of the track's point clouds is repainted: each
// track point keeps the chain of capsules within reach, and a pool job turns
// the chains into one word per point and a shared capsule buffer for the
// track's point-cloud renderer.
#include "vehicle/vehicle_physics.h"
#include "gameplay/component_ids.h"
#include "gameplay/table.h"
#include "gameplay/track_effect_description.h"
#include "tavik/core/array.h"
#include "tavik/core/bind.h"
#include "tavik/core/log_switch.h"
#include "tavik/core/math/mat4.h"
#include "tavik/core/thread/atomic.h"
#include "tavik/core/thread/futex.h"
#include "tavik/core/thread/locked_view.h"
#include "tavik/core/types.h"
#include "gameplay/generated_writer.h"

namespace tavik {

class GameVehicleSystem;
class Scope;
namespace internal {
struct ThreadId;
}
class Track;

// The "AreaOfEffect" channel: one line per repainted key bit.
extern constinit LogSwitch g_areaOfEffectLog;

struct AreaOfEffectShape {
    TVec3<float> pointA;
    float radius = 0.0f;  // minus infinity: not laid yet, touches and paints nothing
    TVec3<float> pointB;  // pointA for a sphere
    u32 shaderData = 0;   // bits 0-2 owner team, bit 3 damaging
};
static_assert(sizeof(AreaOfEffectShape) == 32);

struct AreaOfEffectComponent {
    AreaOfEffectShape shape;
    double spawnedAtTime = 0.0;
    TrackEffectComponentId owner;
    TrackEffect::Type effectType = TrackEffect::GiveEnergy;
    u8 ownerTeam = 0;
    u8 teamMask = 0;  // one bit per team the capsule acts on
    u8 flags = 0;     // kHighPriority
    u32 sectorKeyMask = 0;

    static constexpr u8 kHighPriority = 1;
};

// A vehicle touching a track effect this tick.
struct AoeResult {
    TrackEffectComponentId effect;
    GameVehicleId vehicle;
};

// The frame's painting for the renderer, which reads the buffers only once
// *jobRunning reads 0. A point word is (count << 24) | offset: the point is
// covered by count capsules from shapes[offset] on, highest priority first.
struct AreaOfEffectVisual {
    const Atomic* jobRunning = nullptr;
    ArrayView<const u32> pointWords;
    ArrayView<const AreaOfEffectShape> shapes;
};

class AreaOfEffectSystem : public Table<AreaOfEffectComponent, AreaOfEffectComponentId, AreaOfEffectSystem> {
public:
    static constexpr u32 kNumKeyBits = 16;
    static constexpr u32 kKeyBitsMask = 0xFFFF;
    static constexpr float kPaintReach = 75.0f;  // metres beyond a capsule's surface
    static constexpr u32 kMaxChain = 255;        // the count byte of a point word

    // A node of a track point's chain: the capsule's row and the distance
    // back to the point's previous node in the same list (0: none).
    struct TrackVisual {
        AreaOfEffectComponentId data;
        u16 backLink = 0;
    };
    // One per sector-key bit, with room for one node per track point.
    struct TrackVisualList {
        TrackVisual* nodes = nullptr;
        u32 count = 0;
        u32 capacity = 0;
    };
    // Live row indices, lowest paint priority first, and their masks' OR.
    struct SortedOrder {
        ArrayView<const u32> rows;
        u32 keyMask = 0;
    };
    // The painting of one key bit and the buffer rebuild that follows it.
    struct PaintJob {
        AreaOfEffectSystem* system = nullptr;
        u32 keyBit = 0;
        SortedOrder order;
    };

    AreaOfEffectSystem(Scope& scope, u32 capacity) : Table(scope, capacity) {}
    ~AreaOfEffectSystem() { WaitForJob(); }

    // A capsule of effect (the owning TrackEffectComponent: its spawn time,
    // type and team). No capsule: both ends at plus infinity, radius minus
    // infinity. outId is 0 when the table is full.
    template <class Effect>
    void Allocate(AreaOfEffectComponentId& outId, TrackEffectComponentId effectId, const Effect& effect,
                  u32 sectorKeyMask, u8 teamMask, bool highPriority, const AreaOfEffectShape* capsule) {
        outId = AllocateShape(effectId, effect.spawnedAtTime, effect.effectType, effect.ownerTeam, sectorKeyMask,
                              teamMask, highPriority, capsule);
    }
    AreaOfEffectComponentId AllocateShape(TrackEffectComponentId effectId, double spawnedAtTime,
                                          TrackEffect::Type effectType, u8 ownerTeam, u32 sectorKeyMask, u8 teamMask,
                                          bool highPriority, const AreaOfEffectShape* capsule);
    // Zero ids are skipped; their keys are repainted.
    void Release(ArrayView<const AreaOfEffectComponentId> ids);
    // Keys whose capsules moved or changed, to be repainted; bits 16-31
    // are no key and are dropped.
    void AddChangedKeys(u32 sectorKeyMask) { m_changedKeys |= sectorKeyMask & kKeyBitsMask; }

    // Sizes the per-point data for the track's point clouds.
    void InitializeScene(Scope& sceneScope, Track& track);

    // The vehicles touching a capsule this tick, in slot order.
    ArrayView<AoeResult> PreTick(Scope& frameScope, const GameVehicleSystem& vehicles);
    SortedOrder GetSortedOrder(Scope& frameScope) const;

    // Picks the next changed key bit and clears its chains; the masks' OR of
    // all rows, or 0 with no key to repaint (outJob untouched).
    u32 ApplyComponentsToTrack(Scope& frameScope, PaintJob& outJob);
    // Chains row rowIndex onto the cluster's points within reach.
    void ApplyComponentToTrackCluster(u32 rowIndex, const TVec4<float>& sphere, u32 idBegin, u32 idEnd,
                                      const float* xs, const float* ys, const float* zs, const Mat4& worldToCloud,
                                      TrackVisualList& visuals);
    // The frame's visual, holding m_renderLock, when a key was repainted;
    // else an empty, unlocked view.
    LockedView<AreaOfEffectVisual*> PostUpdate(Scope& frameScope);
    void WaitForJob() const;

    u32 ChangedKeys() const { return m_changedKeys; }
    u32 LastUpdatedBit() const { return m_lastUpdatedBit; }
    ArrayView<const u32> PointWords() const { return {m_pointWords, m_numPoints}; }
    ArrayView<const AreaOfEffectShape> ShapeBuffer() const { return {m_shapeBuffer, m_numPoints}; }
    const TrackVisualList& TrackVisuals(u32 keyBit) const { return m_trackVisuals[keyBit < kNumKeyBits ? keyBit : 0]; }
    ArrayView<const u32> TrackVisualRoots() const { return {m_trackVisualRootPlus1, m_numPoints}; }
    Futex& RenderLock() { return m_renderLock; }
    bool JobRunning() const { return m_jobRunning != 0; }

private:
    struct ChainSlot;
    // The chains of the job's key, then the buffers; ends the job.
    static void RunPaintJob(const PaintJob& job);
    static void PaintJobEntry(void* data, internal::ThreadId* thread);
    void PaintKey(u32 keyBit, ArrayView<const u32> order);
    void BuildGpuBuffers(u32 keyMask);

    Track* m_track = nullptr;
    u32 m_lastUpdatedBit = 0;
    u32 m_changedKeys = 0;
    u32 m_numPoints = 0;
    u32* m_trackVisualRootPlus1 = nullptr;
    TrackVisualList m_trackVisuals[kNumKeyBits];
    u32* m_pointWords = nullptr;
    AreaOfEffectShape* m_shapeBuffer = nullptr;
    // The rebuild's chain-hash map, open addressing over twice the points.
    ChainSlot* m_chainSlots = nullptr;
    u32 m_numChainSlots = 0;
    Futex m_renderLock;
    Atomic m_jobRunning{0};
};

}  // namespace tavik

// shaderData travels in its low 8 bits.
tqREFLECT(tavik::AreaOfEffectShape, "struct tavik::AreaOfEffectShape",
          tqFIELD(pointA, ::tavik::bind::DataFormatRaw(32)), tqFIELD(radius, ::tavik::bind::DataFormatRaw(32)),
          tqFIELD(pointB, ::tavik::bind::DataFormatRaw(32)), tqFIELD(shaderData, ::tavik::bind::DataFormatRaw(8)),
          ::tavik::bind::SerializeCustom<&::tavik::bind::TSerializeObject<::tavik::AreaOfEffectShape>>());
tqREFLECT(tavik::AreaOfEffectComponent, "struct tavik::AreaOfEffectComponent",
          tqFIELD(shape, ::tavik::bind::DataFormatSubObject()),
          tqFIELD(spawnedAtTime, ::tavik::bind::DataFormatRaw(64)),
          tqFIELD(owner, ::tavik::bind::DataFormatRaw(16)),
          tqFIELD(effectType, ::tavik::bind::DataFormatIntRange(0, 4, 32)),
          tqFIELD(ownerTeam, ::tavik::bind::DataFormatIntRange(0, 7, 32)),
          tqFIELD(teamMask, ::tavik::bind::DataFormatIntRange(0, 255, 32)),
          tqFIELD(flags, ::tavik::bind::DataFormatIntRange(0, 1, 32)),
          tqFIELD(sectorKeyMask, ::tavik::bind::DataFormatIntRange(0, 0xFFFF, 32)),
          ::tavik::bind::SerializeCustom<&::tavik::bind::TSerializeObject<::tavik::AreaOfEffectComponent>>());
tqREFLECT(tavik::AreaOfEffectSystem, "class tavik::AreaOfEffectSystem", ::tavik::bind::NotConstructible());
