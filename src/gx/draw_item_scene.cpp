/*
 * Keeps the live draw layers, the parent and child links between them and the order they are
 * updated in. A layer gets an id from AllocLayer, goes live in AddScenes, can be linked with
 * AddDependency, and must pass through RemoveScenes before ReleaseLayer accepts its id. UpdateData
 * sorts the order if it was marked dirty, then updates the hierarchies and uploads the data. One
 * lock guards the order and another the slots; where both are held, the order lock is taken first.
 * Ids count layers from 1 and slots from 0, which leaves id 0 for no layer.
 */
#include "tavik/gx/draw_item_scene.h"

#include <cstring>

#include "gx/scene_collect.h"
#include "gx/scene_texts.h"
#include "tavik/core/log.h"
#include "tavik/core/profile.h"
#include "tavik/core/thread/busy_wait.h"

namespace tavik::gx {

// --- Ids ---------------------------------------------------------------------

u32 EncodeLayerId(u32 n) {
    // An index that does not fit would spill into other bits of the id. The 0 returned instead is
    // what callers take as no layer.
    if (!tqVerifyMsg((n & kLayerMask) == n, "(id & LAYER_MASK) == id")) return 0;
    return n << kLayerShift;
}

u32 LayerIndex(NodeId id) {
    tqAssertMsg((id.Value() & kLayerMaskShifted) == id.Value(), "(id.Value() & LAYER_MASK_SHIFTED) == id.Value()");
    // This is the number that was encoded, one more than the layer's slot.
    return id.Value() >> kLayerShift;
}

// layer is already shifted, as EncodeLayerId returns it. Model index 0 is valid, since the layer
// bits alone keep the id from being 0.
NodeId EncodeId(u32 modelIndex, u32 layer) {
    if (!tqVerifyMsg(layer != 0 && (layer & kLayerMaskShifted) == layer,
                     "layer != 0 && (layer & LAYER_MASK_SHIFTED) == layer"))
        return NodeId();
    if (!tqVerifyMsg((modelIndex & kModelMask) == modelIndex, "(modelIndex & MODEL_MASK) == modelIndex"))
        return NodeId();
    return NodeId(layer | modelIndex << kModelShift);
}

NodeId EncodeId(u32 nodeIndex, NodeId model) {
    const u32 m = model.Value();
    // An id that already has node bits is refused: the OR below would blend two node indices into
    // a third.
    if (!tqVerifyMsg(m != 0 && (m & (kLayerMaskShifted | kModelMaskShifted)) == m,
                     "model != 0 && (model & (LAYER_MASK_SHIFTED|MODEL_MASK_SHIFTED)) == model"))
        return NodeId();
    if (!tqVerifyMsg((nodeIndex & kNodeMask) == nodeIndex, "(nodeIndex & NODE_MASK) == nodeIndex")) return NodeId();
    return NodeId(m | nodeIndex);
}

// --- Scene -------------------------------------------------------------------

namespace {

// Unordered removal of one value.
void EraseValue(rde::vector<u32>& v, u32 value) {
    // Stops at the first match. That is enough for the link lists, because AddDependency does not
    // add the same parent twice.
    for (u32* p = v.begin(); p != v.end(); ++p) {
        if (*p == value) {
            v.erase_unordered(p);
            return;
        }
    }
}

}  // namespace

DrawItemScene::DrawItemScene(Scope& scope, GpuDevice& device, PipelineCollection& pipelines)
    : m_device(device),
      m_pipelines(pipelines),
      m_scenes(scope, kMaxLayers),
      m_updateOrder(scope, kMaxLayers),
      m_boundsJob(scope.New<BoundsJob>()) {
    const u32 numStages = pipelines.m_stages.stages.size();
    if (numStages) {
        m_stageCounters = ArrayView<u32>(scope.Alloc<u32>(numStages), numStages);
        // The counters start at zero and are what CacheDrawItems passes to each pipeline to find
        // its dirty stages.
        std::memset(m_stageCounters.Data(), 0, sizeof(u32) * numStages);
    }
}

DrawItemScene::~DrawItemScene() {
    // A bounds list of the last Collect may still sit in the pool.
    BusyWaitUntilZero(m_boundsJob->outstanding, 0, true, false);
    m_boundsJob->queuePool->Release();
    // Slots left allocated would leak their arrays.
    for (s32 i = m_scenes.Slots().First(); i >= 0;) {
        // Read before the release, which may change the links of slot i.
        const s32 next = m_scenes.Slots().Next(i);
        LayerInfo& info = m_scenes[u32(i) + 1];
        tqAssertMsg(!info.layer, "layer removed before the scene ends");
        m_scenes.Release(&info);
        i = next;
    }
}

// Gives -1 for 0, for an id that carries model or node bits, and for a slot that is not allocated.
// A valid slot may still have no layer, between AllocLayer and AddScenes or after RemoveScenes.
s32 DrawItemScene::SlotOf(u32 layerId) const {
    const u32 n = layerId >> kLayerShift;
    if (n == 0 || (layerId & ~kLayerMaskShifted) != 0 || !m_scenes.IsValidId(n)) return -1;
    return s32(n - 1);
}

DrawLayer* DrawItemScene::GetLayer(u32 layerId) const {
    const s32 slot = SlotOf(layerId);
    return slot < 0 ? nullptr : const_cast<LayerPool&>(m_scenes)[u32(slot) + 1].layer;
}

u32 DrawItemScene::AllocLayer() {
    FutexLock lock(m_layerLock);
    LayerInfo* p = m_scenes.Alloc();
    // With no slot to be had, the caller gets 0, which SlotOf later rejects like any other bad id.
    if (!tqVerifyMsg(p, "p")) return 0;
    return EncodeLayerId(u32(m_scenes.Index(p)) + 1);
}

void DrawItemScene::ReleaseLayer(u32 layerId) {
    FutexLock lock(m_layerLock);
    const s32 slot = SlotOf(layerId);
    if (slot < 0) {
        tqLogError(tqSCENE_CHANNEL, tqSCENE_NO_SLOT, "ReleaseLayer", layerId);
        return;
    }
    LayerInfo& info = m_scenes[u32(slot) + 1];
    // The slot still has a layer, and links in other slots may name it. RemoveScenes has to clear
    // both before the slot can be used again.
    if (info.layer) {
        tqLogError(tqSCENE_CHANNEL, tqSCENE_STILL_LIVE, u32(slot));
        return;
    }
    m_scenes.Release(&info);
}

// Null entries, unknown ids and taken slots are skipped, and the remaining layers are still added.
// Each layer must already carry an id from AllocLayer.
void DrawItemScene::AddScenes(u32 count, DrawLayer* const* layers) {
    if (count && !layers) {
        tqLogError(tqSCENE_CHANNEL, tqSCENE_NO_LAYERS, "AddScenes");
        return;
    }
    {
        FutexLock lock(m_layerLock);
        // Brings the layers that are already live up to date. The lock around it is required, as
        // CacheDrawItems asserts it.
        CacheDrawItems();
    }
    FutexLock orderLock(m_updateOrderLock);
    for (u32 i = 0; i < count; ++i) {
        DrawLayer* layer = layers[i];
        if (!layer) continue;
        // A new layer caches every stage.
        layer->CacheDrawItems(m_device, m_pipelines.m_stages, m_pipelines.m_stages.stageMask);
        const u32 id = layer->Id();
        s32 slot;
        {
            // Collect walks the slots' layers under this lock.
            FutexLock lock(m_layerLock);
            slot = SlotOf(id);
            if (slot < 0) {
                tqLogError(tqSCENE_CHANNEL, tqSCENE_NO_SLOT, "AddScenes", id);
                continue;
            }
            LayerInfo& storage = m_scenes[u32(slot) + 1];
            if (storage.layer) {
                tqLogError(tqSCENE_CHANNEL, tqSCENE_SLOT_TAKEN, u32(slot));
                continue;
            }
            tqAssertMsg(storage.parents.empty(), "storage.parents.empty()");
            tqAssertMsg(storage.children.empty(), "storage.children.empty()");
            storage.layer = layer;
        }
        // Runs with the order lock held but the layer lock released, so the callback must not wait
        // for anything that needs the order lock.
        layer->OnAdded(*this);
        // A layer that was just added has no links yet, so the end of the order suits it and no
        // sort is needed.
        m_updateOrder.PushBack(u32(slot));
        ++m_numLayers;
    }
}

void DrawItemScene::RemoveScenes(u32 count, DrawLayer* const* layers) {
    (void)count;
    DrawLayer* layer = layers ? layers[0] : nullptr;
    if (!layer) {
        tqLogError(tqSCENE_CHANNEL, tqSCENE_NO_LAYERS, "RemoveScenes");
        return;
    }
    FutexLock orderLock(m_updateOrderLock);
    const u32 id = layer->Id();
    {
        FutexLock lock(m_layerLock);
        const s32 found = SlotOf(id);
        // The pointer is compared as well as the id. A different object with the same id must not
        // take down the layer that is live.
        if (found < 0 || m_scenes[u32(found) + 1].layer != layer) {
            tqLogError(tqSCENE_CHANNEL, tqSCENE_NOT_LIVE, id);
            return;
        }
        const u32 slot = u32(found);
        LayerInfo& storage = m_scenes[slot + 1];
        storage.layer = nullptr;
        // No other layer is left that could be linked to this one, so the lists can be emptied
        // without visiting any neighbours.
        if (m_numLayers == 1) {
            storage.parents.clear();
            storage.children.clear();
            m_updateOrder.Clear();
        } else {
            // Links are kept at both ends. One left behind in a neighbour would attach itself to
            // the next layer that gets this slot.
            for (u32 p : storage.parents) EraseValue(m_scenes[p + 1].children, slot);
            for (u32 c : storage.children) {
                LayerInfo& child = m_scenes[c + 1];
                EraseValue(child.parents, slot);
                // The child is told while both locks are held. It gets the id of the removed
                // parent, whose slot no longer has a layer.
                if (child.layer) child.layer->OnParentRemoved(id);
            }
            storage.parents.clear();
            storage.children.clear();
            for (u32* p = m_updateOrder.Begin(); p != m_updateOrder.End(); ++p) {
                if (*p == slot) {
                    m_updateOrder.EraseUnordered(p);
                    break;
                }
            }
            // The unordered removal need not keep the remaining slots in sequence, so the next
            // UpdateData has to sort them again.
            m_orderDirty = 1;
        }
    }
    // Called once the slot is already empty and the layer lock is free, though the order lock is
    // still held.
    layer->OnRemoved(*this);
    --m_numLayers;
}

// Returns false for a dependency that exists already, without logging, and also for bad ids or a
// layer linked to itself. Longer cycles are accepted here and are ended in SortDependentScenes.
bool DrawItemScene::AddDependency(u32 child, u32 parent) {
    FutexLock orderLock(m_updateOrderLock);
    FutexLock lock(m_layerLock);
    const s32 childIdx = SlotOf(child);
    const s32 parentIdx = SlotOf(parent);
    // Dependencies exist only between live layers: removal clears them, so
    // none can outlive its slot.
    if (childIdx < 0 || parentIdx < 0 || childIdx == parentIdx || !m_scenes[u32(childIdx) + 1].layer ||
        !m_scenes[u32(parentIdx) + 1].layer) {
        tqLogError(tqSCENE_CHANNEL, tqSCENE_BAD_DEPENDENCY, child, parent);
        return false;
    }
    LayerInfo& c = m_scenes[u32(childIdx) + 1];
    for (u32 p : c.parents)
        if (p == u32(parentIdx)) return false;
    c.parents.push_back(u32(parentIdx));
    m_scenes[u32(parentIdx) + 1].children.push_back(u32(childIdx));
    if (childIdx < parentIdx) m_orderDirty = 1;
    return true;
}

void DrawItemScene::CacheDrawItems() {
    tqPROFILE_ZONE("DrawItemScene_CacheDrawItems");
    tqAssertMsg(m_layerLock.dbg_IsLocked(), "m_layerLock.dbg_IsLocked()");
    // The dirty stages of all pipelines are joined into one mask, so each layer is visited once
    // however many pipelines changed.
    StageMask dirty = 0;
    const ArrayView<const u32> counters(m_stageCounters.Data(), m_stageCounters.Size());
    for (u32 i = 0; i < m_pipelines.m_numPipelines; ++i)
        if (Pipeline* p = m_pipelines.m_pipelines[i]) dirty |= p->GetDirtyStages(counters);
    // Also with nothing dirty: a layer may have flagged stages of its own.
    for (s32 i = m_scenes.Slots().First(); i >= 0; i = m_scenes.Slots().Next(i))
        if (DrawLayer* layer = m_scenes[u32(i) + 1].layer) layer->CacheDrawItems(m_device, m_pipelines.m_stages, dirty);
}

void DrawItemScene::UpdateData(Scope& scope, GpuContext& context) {
    tqPROFILE_ZONE("DrawItemScenes_UpdateData");
    FutexLock orderLock(m_updateOrderLock);
    // Must come before both walks, as it may rewrite m_updateOrder.
    SortDependentScenes(scope);
    // Every slot of the order is live, and a live slot is never released, so
    // the walks need no layer lock.
    {
        tqPROFILE_ZONE("UpdateData");
        for (u32 slot : m_updateOrder) {
            if (!tqVerifyMsg(m_scenes.Slots().IsIndexValid(slot), "m_scenes.IsIndexValid(index)")) continue;
            DrawLayer* layer = m_scenes[slot + 1].layer;
            if (!tqVerifyMsg(layer, "item.layer")) continue;
            layer->UpdateHierarchy(*this);
        }
    }
    {
        tqPROFILE_ZONE("UploadData");
        // A second walk, so that no layer uploads before all of them have updated their hierarchy.
        for (u32 slot : m_updateOrder) {
            if (!tqVerifyMsg(m_scenes.Slots().IsIndexValid(slot), "m_scenes.IsIndexValid(index)")) continue;
            DrawLayer* layer = m_scenes[slot + 1].layer;
            if (!tqVerifyMsg(layer, "item.layer")) continue;
            layer->UploadData(context, 0);
        }
    }
}

namespace {

struct SortKey {
    s32 depth;  // -1: not computed
    u32 slot;
};

// Slots without a layer keep depth -1, which as unsigned sorts behind every
// layer; parents (lower depth) come first.
inline bool KeyLess(const SortKey& a, const SortKey& b) { return u32(a.depth) < u32(b.depth); }

void InsertionSort(SortKey* keys, u32 n) {
    for (u32 i = 1; i < n; ++i) {
        const SortKey k = keys[i];
        u32 j = i;
        // The comparison is strict, so equal keys do not pass each other. MergeSort needs this to
        // be stable.
        for (; j > 0 && KeyLess(k, keys[j - 1]); --j) keys[j] = keys[j - 1];
        keys[j] = k;
    }
}

// Stable; buffer holds n / 2 keys.
void MergeSort(SortKey* keys, u32 n, SortKey* buffer) {
    if (n <= 32) {
        InsertionSort(keys, n);
        return;
    }
    const u32 half = n / 2;
    MergeSort(keys, half, buffer);
    MergeSort(keys + half, n - half, buffer);
    // If the right half does not start below the end of the left, the whole range is in order and
    // the merge can be skipped.
    if (!KeyLess(keys[half], keys[half - 1])) return;
    std::memcpy(buffer, keys, sizeof(SortKey) * half);
    // Only the left half was copied away. Writing never catches up with unread keys on the right,
    // since out equals a + (b - half) and a is at most half. Keys left over on the right are
    // already in place.
    u32 a = 0, b = half, out = 0;
    while (a < half && b < n) keys[out++] = KeyLess(keys[b], buffer[a]) ? keys[b++] : buffer[a++];
    while (a < half) keys[out++] = buffer[a++];
}

}  // namespace

// Sorts by depth, which is 0 without parents and otherwise one more than the deepest parent. A
// layer with parents at depths 0 and 2 gets 3, so it comes after both. The working arrays come
// from scope and are sized for every slot, since they are indexed by slot.
void DrawItemScene::SortDependentScenes(Scope& scope) {
    if (!m_orderDirty) return;
    tqPROFILE_ZONE("DrawItemScenes_SortDependentScenes");
    const u32 maxScenes = m_scenes.Slots().Capacity();
    SortKey* keys = scope.Alloc<SortKey>(maxScenes);
    for (u32 k = 0; k < maxScenes; ++k) keys[k] = {-1, k};
    u32* stack = scope.Alloc<u32>(maxScenes);
    s32 maxIndex = -1;
    u32 visited = 0;
    {
        FutexLock lock(m_layerLock);
        for (s32 i = m_scenes.Slots().First(); i >= 0; i = m_scenes.Slots().Next(i)) {
            if (!m_scenes[u32(i) + 1].layer || keys[i].depth != -1) continue;
            // Depth-first over the parents; a slot reads 0 while its parents
            // are evaluated, which also ends any cycle.
            u32 top = 0;
            // A slot is pushed only while its depth is -1 and gets 0 at once. It can enter the
            // stack just once, so maxScenes entries are enough.
            stack[top++] = u32(i);
            keys[i].depth = 0;
            while (top) {
                const u32 s = stack[top - 1];
                const LayerInfo& info = m_scenes[s + 1];
                bool pushed = false;
                s32 depth = 0;
                for (u32 p : info.parents) {
                    if (!tqVerify(p < maxScenes) || !m_scenes[p + 1].layer) continue;
                    if (keys[p].depth == -1) {
                        keys[p].depth = 0;
                        stack[top++] = p;
                        pushed = true;
                        // One parent is evaluated at a time. The slot stays on the stack below it
                        // and its parents are scanned again from the start later.
                        break;
                    }
                    tqAssertMsg(keys[p].depth >= 0, "keys[parentIndex].depth >= 0");
                    if (keys[p].depth + 1 > depth) depth = keys[p].depth + 1;
                }
                if (pushed) continue;
                keys[s].depth = depth;
                if (s32(s) > maxIndex) maxIndex = s32(s);
                ++visited;
                --top;
            }
        }
    }
    tqAssertMsg(maxIndex < s32(maxScenes), "maxIndex < maxScenes");
    // Slots above the highest live one need no sorting. With layers in slots 0, 2 and 5, n is 6
    // and visited is 3; after the sort the first three keys are the layers and the last three
    // still have depth -1.
    const u32 n = u32(maxIndex + 1);
    if (n <= 32) {
        InsertionSort(keys, n);
    } else {
        // Up to 512 keys the buffer lives on the stack, else in the scope.
        SortKey local[256];
        SortKey* buffer = n / 2 <= 256 ? local : scope.Alloc<SortKey>(n / 2);
        MergeSort(keys, n, buffer);
    }
    tqAssertMsg(m_updateOrderLock.dbg_IsLocked(), "m_updateOrderLock.dbg_IsLocked()");
    m_orderDirty = 0;
    if (!m_updateOrder.Resize(visited)) return;
    // The order is rebuilt from the slots, not adjusted. Layers of equal depth end up by ascending
    // slot, because the keys started that way and the sort is stable.
    for (u32 i = 0; i < visited; ++i) m_updateOrder[i] = keys[i].slot;
    for (u32 i = visited; i < n; ++i) tqAssertMsg(keys[i].depth == -1, "keys[i].depth == -1");
}

}  // namespace tavik::gx
