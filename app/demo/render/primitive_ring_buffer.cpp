/*
 * Turns triangles written by the CPU into draw items for the scene's passes. BeginFrame empties
 * the batch list, WriteBatch reserves ring space and records a batch, and EndFrame marks the
 * cached draws stale. CacheDrawItems then builds the items per pipeline stage, and Collect copies
 * those a camera may see into its queues. The batch list outlives EndFrame because both later
 * steps read it, so the next BeginFrame must come after them.
 */
#include "render/primitive_ring_buffer.h"

#include <algorithm>

#include "render/layer_stages.h"
#include "tavik/core/hash.h"
#include "tavik/core/log.h"
#include "tavik/core/memory_tags.h"
#include "tavik/core/profile.h"
#include "tavik/gx/dma_context.h"

namespace tavik {

namespace {

// A u64 byte count as a ring request: one the ring cannot hold stays one.
u32 RingRequest(u64 bytes) { return u32(std::min<u64>(bytes, ~u32(0))); }

}  // namespace

rde::hash_value_t PrimitiveRingBuffer::VertexFormatHash::operator()(const VertexFormat& f) const {
    // The key is rebuilt with zeroed padding because the hash covers all eight bytes while
    // operator== ignores pad. Hashing f itself could give two equal formats different hashes and
    // store the same format twice.
    const VertexFormat key{f.streamFormat, f.stride, f.index32, {}};
    return Fnv32aBytes(&key, sizeof key);
}

PrimitiveRingBuffer::~PrimitiveRingBuffer() = default;

void PrimitiveRingBuffer::SetLayerId(u32 layerId) {
    if (!tqVerifyMsg(!m_id && layerId, "!m_id && layerId")) return;
    m_id = layerId;
}

void PrimitiveRingBuffer::Initialize(Scope& scope, gx::GpuDevice& device) {
    if (!tqVerifyMsg(!m_vertices && !m_indices, "!m_vertices && !m_indices")) return;
    m_scope = &scope;
    m_vertices = scope.New<RingBuffer>(device, gx::GpuResourceInfo("PrimitivesV", memory_tags::gpu::kFX),
                                       m_vertexRingSize, RingBuffer::kVertexKind);
    m_indices = scope.New<RingBuffer>(device, gx::GpuResourceInfo("PrimitivesI", memory_tags::gpu::kFX),
                                      m_indexRingSize, RingBuffer::kIndexKind);
    m_items.Initialize(scope, kItemArenaSize, "PrimitiveRingBuffer items");
}

void PrimitiveRingBuffer::DisposeGraphics(gx::GpuDevice& device) {
    if (!tqVerifyMsg(m_vertices && m_indices, "m_vertices && m_indices")) return;
    m_vertices->Release(device);
    m_indices->Release(device);
    ClearCache();
    m_items.Clear();
    m_stageBits = 0;
}

void PrimitiveRingBuffer::ClearCache() {
    for (rde::vector<CachedDraw>& stage : m_cache) stage.clear();
}

void PrimitiveRingBuffer::BeginFrame(gx::GpuContext& context) {
    tqPROFILE_ZONE("PrimitiveRingBuffer_BeginFrame");
    if (!tqVerifyMsg(m_vertices && m_indices, "m_vertices && m_indices")) return;
    m_vertices->BeginFrame(context);
    m_indices->BeginFrame(context);
    // Starts empty and gathers the pass bits of this frame's batches, so that CacheDrawItems can
    // skip a pass no batch names.
    m_frameStageMask = 0;
    m_batches.clear();
}

void PrimitiveRingBuffer::EndFrame(gx::GpuContext& context) {
    tqPROFILE_ZONE("PrimitiveRingBuffer_EndFrame");
    if (!tqVerifyMsg(m_vertices && m_indices, "m_vertices && m_indices")) return;
    m_vertices->EndFrame(context);
    m_indices->EndFrame(context);
    // Forces a rebuild even if the pipeline is unchanged: the cached items still hold the previous
    // frame's ring offsets.
    m_dirty = true;
}

PrimitiveRingBuffer::WriteResult PrimitiveRingBuffer::WriteBatch(u32 vertexCount, u32 indexCount,
                                                                 const gx::StateGroup* stateGroup, u32 stageMask,
                                                                 u32 streamFormat, u8 viewMask) {
    tqPROFILE_ZONE("PrimitiveRingBuffer_WriteBatch");
    if (!tqVerifyMsg(m_vertices && m_indices && stateGroup, "m_vertices && m_indices && stateGroup")) return {};
    // Exactly 65536 vertices pass, since the highest index is then 65535; 65537 are refused before
    // any ring space is taken.
    if (vertexCount > kMaxBatchVertices) {
        if (!m_loggedOversize)
            tqLogError("PrimitiveRingBuffer", "A batch of %u vertices is more than 16-bit indices address (%u)\n",
                       vertexCount, kMaxBatchVertices);
        m_loggedOversize = true;
        return {};
    }
    const RingBuffer::Allocation v = m_vertices->Alloc(RingRequest(u64(vertexCount) * kVertexSize), kVertexSize);
    if (!v.data) return {};
    // The vertex space stays used until the ring passes it.
    const RingBuffer::Allocation i = m_indices->Alloc(RingRequest(u64(indexCount) * kIndexSize), kIndexSize);
    // No batch is recorded yet, so a full index ring leaves nothing that would draw the vertices
    // reserved above.
    if (!i.data) return {};
    tqAssertMsg(i.offset % kIndexSize == 0, "i.bufferOffset % indexSize == 0");
    tqAssertMsg(v.offset % kVertexSize == 0, "v.bufferOffset % vertexSize == 0");

    Batch batch{};
    batch.stateGroup = stateGroup;
    batch.stageMask = stageMask;
    batch.primitiveType = gx::Primitive::TriangleList;
    // Whole triangles only: 6 indices give 2, and 7 also give 2.
    batch.primitiveCount = indexCount / 3;
    // The draw takes elements, not bytes, so both divisions must be exact, as asserted above. A
    // vertex offset of 96 becomes base vertex 3, and an index offset of 12 becomes start index 6.
    batch.baseVertex = v.offset / kVertexSize;
    batch.startIndex = i.offset / kIndexSize;
    batch.vertexFormat = {streamFormat, u8(kVertexSize), 0, {}};
    batch.viewMask = viewMask;
    m_batches.push_back(batch);
    m_frameStageMask |= stageMask;
    return {v.data, i.data, v.size, i.size};
}

// Needs Initialize first, for the rings and the scope. One group serves all batches of a format
// because it names just the buffers; where a batch starts is passed in its draw description.
const gx::StateGroup* PrimitiveRingBuffer::GetVertexStates(gx::GpuDevice& device, const VertexFormat& format) {
    auto it = m_vertexStates.find(format);
    if (it != m_vertexStates.end()) return it->second;
    gx::StateGroupWriter writer;
    writer.Begin(device, m_scope);
    gx::VertexStreamsDesc streams;
    streams.streamFormat = format.streamFormat;
    streams.buffers[0] = m_vertices->Buffer().Value();
    streams.strides[0] = format.stride;
    streams.numBuffers = 1;
    streams.indexBuffer = m_indices->Buffer().Value();
    streams.index32 = format.index32;
    writer.SetVertices(streams);
    const gx::StateGroup* group = writer.End();
    m_vertexStates.insert(format, group);
    return group;
}

void PrimitiveRingBuffer::CacheDrawItems(gx::GpuDevice& device, const gx::PipelineStages& pipe, gx::StageMask dirty) {
    if (!m_dirty && !dirty) return;
    tqPROFILE_ZONE("PrimitiveRingBuffer_CacheDrawItems");
    m_dirty = false;
    // The cached draws point into the item arena, so they are dropped before the arena is cleared.
    ClearCache();
    m_items.Clear();
    CheckStageTable(pipe);
    const u32 numStages = u32(pipe.stages.size());
    // Sized even when nothing is drawn, because Collect compares this length with the pipeline's
    // stage count.
    m_cache.resize(numStages);
    gx::StageMask stageBits = 0;
    const u32 passes = pipe.passMask & m_frameStageMask;
    if (passes && m_vertices && m_vertices->Buffer().IsValid() && m_items.Begin(device)) {
        gx::DrawItemWriter& writer = m_items.Writer();
        for (u32 s = 0; s < numStages; ++s) {
            const gx::PipelineStages::Stage& stage = pipe.stages[s];
            const u32 id = stage.shaderPassIdx;
            // Batches name shader pass ids, while the cache and m_stageBits use stage indices.
            // With stageMask 0x4, a stage at index 5 whose pass id is 2 matches and sets bit 5.
            // Ids from 32 up are skipped first, as shifting a 32-bit mask that far is undefined.
            if (id >= 32 || !((passes >> id) & 1) || !stage.pass) continue;
            stageBits |= gx::StageMask(1) << s;
            writer.BeginPass(*stage.pass);
            for (const Batch& batch : m_batches) {
                if (!((batch.stageMask >> id) & 1)) continue;
                const gx::StateGroup* groups[2] = {batch.stateGroup, GetVertexStates(device, batch.vertexFormat)};
                // The caller's group must bring these: the vertex states have none,
                // and the pass would fill them from the device's defaults.
                const gx::StateGroup& g = *batch.stateGroup;
                tqAssertMsg(g.Blend() && g.Raster() && g.DepthStencil(),
                            "output.header.Blend() && output.header.Raster() && output.header.DepthStencil()");
                gx::DrawDesc desc;
                desc.count = s32(batch.primitiveCount);
                // Added to each index when drawing, which lets the caller number every batch's
                // vertices from 0.
                desc.vbOffset = s32(batch.baseVertex);
                desc.ibOffset = batch.startIndex;
                desc.type = gx::DrawType::Indexed;
                desc.primitive = u8(batch.primitiveType);
                // A draw the writer returns no item for is left out, so Collect can dereference
                // each cached item without a test.
                if (gx::DrawItem* item = writer.Add("batch", desc, 2, groups))
                    m_cache[s].push_back({item, batch.viewMask});
            }
            writer.EndPass();
        }
        m_items.End();
    }
    m_stageBits = stageBits;
}

u32 PrimitiveRingBuffer::Collect(gx::SceneQueues& queues, const gx::BoundsVisibility&, const gx::PipelineStages& pipe,
                                 gx::StageMask filter, void*) {
    // BeginFrame clears the batches but not m_cache, so this test also keeps the previous frame's
    // items out of the queues. The visibility argument is unused: batches are not culled by
    // bounds.
    if (m_batches.empty()) return 0;
    tqPROFILE_ZONE("PrimitiveRingBuffer_Collect");
    if (!tqVerifyMsg(m_cache.size() == pipe.stages.size(), "m_cache.size() == pipe.stages.size()")) return 0;
    u32 added = 0;
    ForEachCameraStage(
        queues, m_stageBits & filter & pipe.stageMask,
        [&](const gx::SceneQueues::CameraStages& camera, gx::StageIndex s, rde::vector<gx::DrawItemKey>& queue) {
            for (const CachedDraw& draw : m_cache[s]) {
                // One shared bit is enough: viewMask 2 is drawn by a camera with mask 3, but not
                // by one with mask 1.
                if (!(draw.viewMask & camera.visibilityMask)) continue;
                queue.push_back({gx::DrawItemSortKey(*draw.item), draw.item});
                ++added;
            }
        });
    return added;
}

gx::BoundsCollection PrimitiveRingBuffer::Bounds() { return StageBounds(m_stageBits); }

gx::DrawList SubmissionList(const rde::vector<gx::DrawItemKey>& keys) {
    gx::DrawList list;
    list.count = u32(keys.size());
    list.stride = u32(sizeof(gx::DrawItemKey));
    // Points at the item inside the first key; the stride of a whole key then steps from item to
    // item past the sort keys. The list owns nothing, so the vector must neither grow nor die
    // while it is in use. An empty vector has no first key, hence null.
    list.entries = keys.empty() ? nullptr : &keys[0].item;
    return list;
}

}  // namespace tavik
