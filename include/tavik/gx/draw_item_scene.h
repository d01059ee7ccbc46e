#pragma once
// The draw-item scene: up to 2047 layers (model groups, ring-buffer
// renderers, ...) from which a frame's draw items are gathered. Each frame
// the renderer calls UpdateData (transforms in dependency order, per-frame
// uploads), then Collect, which culls every layer's spheres against every
// camera and lets each layer append the keys of its visible items to
// per-camera, per-stage queues.
//
// Threads: layers are allocated, added and removed between frames by the
// render thread or streaming code. m_layerLock covers the layer table and
// re-caching, m_updateOrderLock the update order, the dependencies and
// UpdateData; UpdateData takes m_layerLock inside m_updateOrderLock, never
// the other way round. Collect runs the layers' UpdateBounds on pool workers
// while it holds m_layerLock; everything else runs on the calling thread.
#include "tavik/core/array.h"
#include "tavik/core/math/mat4.h"
#include "tavik/core/primitive_wrap.h"
#include "tavik/core/thread/futex.h"
#include "tavik/gx/draw_item.h"
#include "tavik/gx/gpu_pool.h"
#include "tavik/gx/pipeline.h"

namespace tavik::gx {

class GpuDevice;
class GpuContext;
class DrawItemScene;

// --- Ids ---------------------------------------------------------------------
// One 32-bit value names a layer (bits 21-31: slot + 1), a model of it (bits
// 9-20) and a node of the model (bits 0-8). A model id is its node 0's id.

struct tag_NodeId;
using NodeId = PrimitiveWrap<u32, tag_NodeId>;

constexpr u32 kLayerMask = 0x7FF;
constexpr u32 kModelMask = 0xFFF;
constexpr u32 kNodeMask = 0x1FF;
constexpr u32 kLayerShift = 21;
constexpr u32 kModelShift = 9;
constexpr u32 kLayerMaskShifted = kLayerMask << kLayerShift;
constexpr u32 kModelMaskShifted = kModelMask << kModelShift;

// n << 21; 0 (reported) for n above 2047.
u32 EncodeLayerId(u32 n);
// The layer number (slot + 1) of a layer id.
u32 LayerIndex(NodeId id);
inline u32 LayerIndex(u32 layerId) { return LayerIndex(NodeId(layerId)); }
// The id of model modelIndex of a layer; 0 (reported) for no layer or an
// index past 4095.
NodeId EncodeId(u32 modelIndex, u32 layer);
// The id of node nodeIndex of a model; 0 (reported) for no model or an
// index past 511.
NodeId EncodeId(u32 nodeIndex, NodeId model);

// --- Records -----------------------------------------------------------------

struct SceneCamera {
    u32 frustrum;       // its frustum in the FrustumSet
    u32 pipelineIdx;    // its pipeline in the collection
    float fieldOfView;  // radians
    u8 visibilityMask;  // matched against model masks; 0 is read as 1
};

// Six planes per frustum (left, right, bottom, top, near, far); normals point
// out, so a point p is inside a plane when dot(n, p) + w < 0.
struct FrustumSet {
    u32 numFrustra;
    ArrayView<const TVec4<float>> planes;
};

// Structure-of-arrays spheres; each array holds numSpheres padded up to a
// multiple of 4 floats, 16-byte aligned.
struct BoundsSpheres {
    u32 numSpheres;
    float* x;
    float* y;
    float* z;
    float* radius;
};

// What a layer reports for culling.
struct BoundsCollection {
    StageMask stageMask;  // stages the layer draws in; 0: nothing to draw
    BoundsSpheres spheres;
    u8 wantsCoverage;
};

// One layer's culling result.
struct BoundsVisibility {
    u64* cameraMask;                   // per (padded) sphere: bit k when camera k sees it
    u32 numCameras;                    // 0 when no camera draws any stage of the layer
    u64 visibleCameras;                // cameras drawing a stage of the layer
    u64 depthCameras;                  // those of them drawing a sorted stage
    ArrayView<float*> cameraDepth;     // per camera: extent beyond the near plane, or null
    ArrayView<float*> cameraCoverage;  // per camera: projected size, or null
};

// The result of a collection: per camera, one key queue per rendered stage.
struct SceneQueues {
    struct CameraStages {
        rde::vector<DrawItemKey>* queues;  // one per set bit of stageMask, ascending
        u32 numStages;
        StageMask stageMask;  // the camera's stages rendered this frame
        u8 visibilityMask;

        // The queue of stage s; null when the camera does not render s.
        rde::vector<DrawItemKey>* Queue(StageIndex s) const;
    };

    CameraStages* cameras;
    u32 numCameras;
    u64 activeCameras;  // bits 0 .. numCameras - 1
};

// --- Layers ------------------------------------------------------------------

// The base of every scene layer. A layer keeps the id AllocLayer gave it.
class DrawLayer {
public:
    DrawLayer() = default;
    DrawLayer(const DrawLayer&) = delete;
    DrawLayer& operator=(const DrawLayer&) = delete;
    virtual ~DrawLayer() = default;

    virtual void CacheDrawItems(GpuDevice& device, const PipelineStages& stages, StageMask dirty) = 0;
    // Appends the keys of visible items; returns how many. perLayerOut is null here.
    virtual u32 Collect(SceneQueues& queues, const BoundsVisibility& visibility, const PipelineStages& stages,
                        StageMask rendered, void* perLayerOut) = 0;
    virtual BoundsCollection Bounds() = 0;
    // Runs on a pool worker, concurrently with other layers: touches only
    // this layer's data. scratch is the worker's.
    virtual void UpdateBounds(Scope& scratch) { (void)scratch; }
    virtual void UpdateHierarchy(DrawItemScene& scene) { (void)scene; }
    virtual void UploadData(GpuContext& context, u32 flags) {
        (void)context;
        (void)flags;
    }
    virtual u32 Id() const = 0;
    virtual void Reserved() {}
    virtual bool GetNodeBounds(NodeId node, TVec4<float>& sphere) {
        (void)node;
        (void)sphere;
        return false;
    }
    virtual bool GetNodeWorld(NodeId node, Mat4& world) {
        (void)node;
        (void)world;
        return false;
    }
    virtual bool SetNodeWorld(NodeId node, const Mat4& world, bool quiet) {
        (void)node;
        (void)world;
        (void)quiet;
        return false;
    }
    // True when keys were appended.
    virtual bool GetNodeDrawItems(rde::vector<DrawItemKey>& out, u32 lod, NodeId node, StageIndex stage) {
        (void)out;
        (void)lod;
        (void)node;
        (void)stage;
        return false;
    }
    virtual void OnParentRemoved(u32 parentId) { (void)parentId; }
    virtual void OnAdded(DrawItemScene& scene) { (void)scene; }
    virtual void OnRemoved(DrawItemScene& scene) { (void)scene; }
};

// --- Scene -------------------------------------------------------------------

class DrawItemScene {
public:
    static constexpr u32 kMaxLayers = 2047;

    struct LayerInfo {
        LayerInfo() = default;
        DrawLayer* layer = nullptr;  // null while allocated but not added
        rde::vector<u32> parents;    // slots this layer depends on
        rde::vector<u32> children;   // slots depending on this one
    };
    using LayerPool = Pool<LayerInfo, 1>;

    // Everything comes from scope, which must outlive the scene.
    DrawItemScene(Scope& scope, GpuDevice& device, PipelineCollection& pipelines);
    ~DrawItemScene();
    DrawItemScene(const DrawItemScene&) = delete;
    DrawItemScene& operator=(const DrawItemScene&) = delete;

    // A new layer id; 0 when all 2047 slots are taken.
    u32 AllocLayer();
    // Frees a slot whose layer was removed; anything else is refused.
    void ReleaseLayer(u32 layerId);
    // Adds layers in allocated slots (null entries skipped); a layer whose
    // id names no allocated slot, or one already live, is refused.
    void AddScenes(u32 count, DrawLayer* const* layers);
    // Removes layers[0] (the count is not read); refused unless it is the
    // live layer of its slot.
    void RemoveScenes(u32 count, DrawLayer* const* layers);
    // The child updates after the parent; false for an unknown layer or a
    // pair already recorded.
    bool AddDependency(u32 child, u32 parent);
    // Re-caches every layer's dirty stages; the caller holds m_layerLock.
    void CacheDrawItems();
    // Once per frame before Collect.
    void UpdateData(Scope& scope, GpuContext& context);
    // The frame's queues, in scope; count (may be null) gets the number of
    // keys added. More than 63 cameras or a pipeline the collection lacks
    // are logged and give queues without cameras.
    SceneQueues* Collect(Scope& scope, ArrayView<const SceneCamera> cameras, const FrustumSet& frustra, u32* count);

    // The slots in update order.
    ArrayView<const u32> UpdateOrder() const { return {m_updateOrder.Begin(), m_updateOrder.Size()}; }
    // The live layer of a layer id; null for none. Takes no lock: for layers
    // reading each other during UpdateData, or the thread that adds and removes.
    DrawLayer* GetLayer(u32 layerId) const;
    const LayerPool& Layers() const { return m_scenes; }
    u32 NumLayers() const { return m_numLayers; }
    const PipelineCollection& Pipelines() const { return m_pipelines; }

    struct BoundsJob;

private:
    void SortDependentScenes(Scope& scope);
    // The slot of a layer id when it is allocated, else -1 (not reported).
    s32 SlotOf(u32 layerId) const;

    GpuDevice& m_device;
    PipelineCollection& m_pipelines;
    ArrayView<u32> m_stageCounters;
    LayerPool m_scenes;
    Vector<u32> m_updateOrder;
    u32 m_numLayers = 0;
    u8 m_orderDirty = 0;
    Futex m_layerLock;
    Futex m_updateOrderLock;
    BoundsJob* m_boundsJob;
};

// Collects one layer that need not belong to a scene, on the calling thread
// and without locks: nothing else may touch the layer meanwhile.
SceneQueues* CollectSceneLayer(Scope& scope, DrawLayer& layer, const PipelineCollection& pipelines,
                               ArrayView<const SceneCamera> cameras, const FrustumSet& frustra);

// The culling test of Collect, for num collections: fills visibility[i]
// (made by AllocateVisibilityResults) from bounds[i].
void ComputeBoundsVisibility(u32 num, const BoundsCollection* bounds, BoundsVisibility* visibility,
                             ArrayView<const SceneCamera> cameras, const FrustumSet& frustra);
// Per camera its queues, all empty; in scope.
SceneQueues* AllocateSceneQueues(Scope& scope, ArrayView<const SceneCamera> cameras,
                                 ArrayView<const PipelineInfo> infos, StageMask rendered);
// One visibility record per collection, in scope, sized for the cameras.
BoundsVisibility* AllocateVisibilityResults(Scope& scope, u32 num, const BoundsCollection* bounds,
                                            ArrayView<const SceneCamera> cameras, ArrayView<const PipelineInfo> infos,
                                            StageMask rendered);

}  // namespace tavik::gx
