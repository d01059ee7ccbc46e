/*
 * Turns the frame's vehicle trails into indexed draws and feeds them to the scene queues, in three
 * steps that must run in order. UpdateBuffers packs the geometry and leaves one DrawDesc per trail
 * in m_draws, CacheDrawItems compiles those for the pipeline stages the technique takes part in,
 * and Collect pushes the compiled items into the camera queues. UpdateBuffers and CacheDrawItems
 * draw nothing until Initialize has made m_stateGroups. These steps and DisposeGraphics share
 * m_draws, m_cache and m_stageBits under one lock.
 */
#include "render/vehicle_trail_renderer.h"

#include <algorithm>

#include "render/layer_stages.h"
#include "tavik/core/hash.h"
#include "tavik/core/log.h"
#include "tavik/core/memory_tags.h"
#include "tavik/core/profile.h"
#include "tavik/core/thread/futex.h"
#include "tavik/gx/dma_context.h"

namespace tavik {

namespace {

// One lock for every trail renderer: the frame's trails are rebuilt, cached
// and collected by whichever worker gets there.
constinit Futex s_trailLock;

// "On" in any case.
bool IsOn(const char* tag) {
    // The tests run left to right, so a short tag is never read past its terminator: "O" already
    // fails at the second character, and "One" fails at the third.
    return tag && (tag[0] == 'O' || tag[0] == 'o') && (tag[1] == 'N' || tag[1] == 'n') && tag[2] == 0;
}

}  // namespace

VehicleTrailRenderer::VehicleTrailRenderer(u32 vehicleCount, u32 activePlayers, u32 rowCapacity) {
    // Larger request wins, then the table caps it: 8 vehicles and 10 players with 9 rows give 9
    // slots and a warning.
    u32 count = std::max(vehicleCount, activePlayers);
    if (count > rowCapacity) {
        tqLogWarn("VehicleTrailRenderer", "%u trails asked for, but the vehicle table holds %u rows\n", count,
                  rowCapacity);
        count = rowCapacity;
    }
    m_trailCount = count;
    // UpdateBuffers resizes to at most this many draws, so the per-frame resize stays within this
    // reservation.
    m_draws.reserve(count);
}

VehicleTrailRenderer::~VehicleTrailRenderer() = default;

void VehicleTrailRenderer::SetLayerId(u32 layerId) {
    // Zero means "no id yet", so both a zero id and a second assignment are refused and the first
    // id stays.
    if (!tqVerifyMsg(!m_id && layerId, "!m_id && layerId")) return;
    m_id = layerId;
}

void VehicleTrailRenderer::Initialize(Scope& scope, gx::GpuDevice& device, ConstantBufferId cameraConstants) {
    if (m_trailCount == 0) return;
    const gx::ShaderPackInfo* info = m_shaderPack.Slot() >= 0 ? m_shaderPack.Reflect(device) : nullptr;
    const s32 trailsIdx = info ? info->GraphicsTechniqueIndex("trails") : -1;
    // Without the technique there is nothing to draw with: no buffers, no draws.
    if (!tqVerifyMsg(trailsIdx >= 0, "trailsIdx >= 0")) return;
    const gx::Technique* technique = info->GraphicsTechniques(u32(trailsIdx));
    if (!technique) return;

    // The products are taken in 64 bits because the buffer sizes are passed as u32; a wrapped size
    // would give a buffer far smaller than the slots need.
    const u64 vertexBytes = u64(m_trailCount) * kVertexBytesPerSlot;
    const u64 indexBytes = u64(m_trailCount) * kIndexBytesPerSlot;
    if (!tqVerifyMsg(indexBytes <= ~u32(0) && vertexBytes <= ~u32(0), "trail buffers fit 32 bits")) return;
    m_vertexBuffer = device.CreateBuffer({"TrailsV", memory_tags::gpu::kFX}, nullptr, u32(vertexBytes),
                                         gx::BufferBindFlags::VertexBuffer, kUsage);
    m_indexBuffer = device.CreateBuffer({"TrailsI", memory_tags::gpu::kFX}, nullptr, u32(indexBytes),
                                        gx::BufferBindFlags::IndexBuffer16, kUsage);

    // One bit per shader pass index, not per pipeline stage index; CacheDrawItems translates
    // between the two.
    m_techniqueStageMask = technique->reserved0;
    m_softAlpha = IsOn(technique->Tag("SoftAlpha"));

    gx::StateGroupWriter writer;
    writer.Begin(device, &scope);
    gx::VertexStreamsDesc streams;
    streams.streamFormat = device.FindStreamFormat(Fnv32a("trails"));
    streams.buffers[0] = m_vertexBuffer.Get().Value();
    streams.strides[0] = u8(kVertexStride);
    streams.numBuffers = 1;
    streams.indexBuffer = m_indexBuffer.Get().Value();
    writer.SetVertices(streams);
    gx::BlendDesc blend;
    blend.writeA = false;
    blend.blendEnable = true;
    blend.src = 1;
    blend.dest = 1;
    blend.op = 0;
    writer.SetBlend(blend);
    writer.SetRaster({gx::CullMode::None, gx::FillMode::Solid, 50.0f, 10.0f, 0.0f});
    gx::DepthStencilDesc depth;
    // A technique tagged SoftAlpha runs with the fixed depth test off. Depth is not written in
    // either case, so trails do not hide what is drawn after them.
    depth.depthTest = m_softAlpha ? 0 : 1;
    depth.depthWrite = 0;
    depth.depthFunc = 6;  // greater-or-equal
    writer.SetDepthStencil(depth);
    writer.SetConstantBuffer(0, cameraConstants);
    writer.SetResourceList(0, m_texture.Id());
    const gx::StateGroup* shared = writer.End();

    m_constantBuffers = scope.New<OwnId<ConstantBufferId>[]>(m_trailCount);
    // Unlike the constant buffers, these pointers are not constructed, so the loop below has to
    // fill each slot. A non-null array also serves as the sign that initialisation got this far.
    m_stateGroups = scope.Alloc<const gx::StateGroup*>(m_trailCount);
    const gx::StateGroup* techniqueState = info->GraphicsTechniqueState(u32(trailsIdx));
    for (u32 i = 0; i < m_trailCount; ++i) {
        m_constantBuffers[i] = device.CreateConstantBuffer({"Trail"}, nullptr, kColourBytes, kUsage);
        writer.Begin(device, &scope);
        writer.SetConstantBuffer(kColourSlot, m_constantBuffers[i]);
        // The colour buffer is the part that differs between slots, which is why each slot needs a
        // merged group of its own.
        const gx::StateGroup* groups[3] = {writer.End(), shared, techniqueState};
        m_stateGroups[i] = gx::CompileMergedStateGroup(device, &scope, 3, groups);
    }
    // With 8 slots this is 8 * 512 * 4 + 4096 = 20480 bytes.
    const u64 arena = u64(m_trailCount) * kItemBytes * kArenaStages + 4096;
    m_items.Initialize(scope, arena, "VehicleTrailRenderer items");
}

void VehicleTrailRenderer::DisposeGraphics(gx::GpuDevice& device) {
    FutexLock lock(s_trailLock, true);
    for (OwnId<BufferId>* buffer : {&m_vertexBuffer, &m_indexBuffer}) {
        // The field is emptied before the release, so it never names a released buffer and a
        // second call finds nothing to release.
        const BufferId id = *buffer;
        *buffer = BufferId();
        if (id.IsValid()) device.ReleaseBuffer(id);
    }
    // The array is null when Initialize returned early, although m_trailCount may be above zero.
    for (u32 i = 0; m_constantBuffers && i < m_trailCount; ++i) {
        const ConstantBufferId id = m_constantBuffers[i];
        m_constantBuffers[i] = ConstantBufferId();
        if (id.IsValid()) device.ReleaseConstantBuffer(id);
    }
    // Makes UpdateBuffers and CacheDrawItems skip their work from here on; the arrays themselves
    // belong to the scope passed to Initialize.
    m_stateGroups = nullptr;
    for (rde::vector<const gx::DrawItem*>& stage : m_cache) stage.clear();
    m_items.Clear();
    m_draws.clear();
    m_stageBits = 0;
}

void VehicleTrailRenderer::UpdateBuffers(gx::GpuContext& context, ArrayView<const VehicleTrail* const> trails,
                                         double time) {
    tqPROFILE_ZONE("VehicleTrailRenderer_UpdateBuffers");
    if (!m_vertexBuffer.Get().IsValid() || !m_stateGroups) return;
    FutexLock lock(s_trailLock, true);
    gx::ResourceLock vertexLock;
    gx::ResourceLock indexLock;
    // Discarding drops the previous contents, so the trails must be written again in full,
    // including those that did not change.
    context.Map(vertexLock, gx::MapMode::WriteDiscard, m_vertexBuffer.Get());
    context.Map(indexLock, gx::MapMode::WriteDiscard, m_indexBuffer.Get());
    // Set even when a map fails: the draw list is then empty, and the cached items of the previous
    // frame have to go.
    m_buffersWritten = true;
    const u32 n = vertexLock.data && indexLock.data ? std::min(trails.Size(), m_trailCount) : 0;
    m_draws.resize(n);
    auto* vertices = static_cast<VehicleTrail::Vertex*>(vertexLock.data);
    auto* indices = static_cast<u16*>(indexLock.data);
    u32 vertexCount = 0;
    u32 indexCount = 0;
    for (u32 i = 0; i < n; ++i) {
        gx::DrawDesc& draw = m_draws[i];
        // resize keeps old elements, so the reset stops a null trail from drawing with last
        // frame's count.
        draw = gx::DrawDesc();
        draw.type = gx::DrawType::Indexed;
        draw.primitive = gx::Primitive::TriangleList;
        // BuildTriList is not told how many vertices precede the trail, so its indices count from
        // the trail's own first vertex and this offset rebases them. If trail 0 writes 30 vertices
        // and 28 triangles, trail 1 gets vbOffset 30 and ibOffset 84.
        draw.vbOffset = s32(vertexCount);
        draw.ibOffset = indexCount;
        const VehicleTrail* trail = trails[i];
        if (!tqVerifyMsg(trail, "trail")) continue;
        context.Update(m_constantBuffers[i].Get(), &trail->colour, kColourBytes);
        u32 written = 0;
        u32 triangles;
        {
            tqPROFILE_ZONE("BuildTriList");
            triangles = trail->BuildTriList(vertices + vertexCount, indices + indexCount, time, &written);
        }
        // The count is in triangles, while indexCount advances by three per triangle.
        draw.count = s32(triangles);
        vertexCount += written;
        indexCount += triangles * 3;
    }
    // Tested one by one, because one map can succeed where the other failed and still has to be
    // unmapped.
    if (vertexLock.data) context.Unmap(vertexLock, m_vertexBuffer.Get());
    if (indexLock.data) context.Unmap(indexLock, m_indexBuffer.Get());
}

void VehicleTrailRenderer::CacheDrawItems(gx::GpuDevice& device, const gx::PipelineStages& pipe, gx::StageMask dirty) {
    FutexLock lock(s_trailLock, true);
    // Compiled items carry the draw's offsets and counts, so fresh buffers force a rebuild even if
    // no stage is dirty.
    if (!m_buffersWritten && !dirty) return;
    m_buffersWritten = false;
    for (rde::vector<const gx::DrawItem*>& stage : m_cache) stage.clear();
    CheckStageTable(pipe);
    const u32 numStages = u32(pipe.stages.size());
    // Done even when nothing can be compiled: Collect checks for one list per stage, and with
    // m_stageBits at zero it then adds nothing.
    m_cache.resize(numStages);
    gx::StageMask stageBits = 0;
    if (m_stateGroups && m_items.Begin(device)) {
        gx::DrawItemWriter& writer = m_items.Writer();
        for (u32 s = 0; s < numStages; ++s) {
            const gx::PipelineStages::Stage& stage = pipe.stages[s];
            const u32 id = stage.shaderPassIdx;
            // The range test comes first because shifting a 32-bit mask by 32 or more is
            // undefined. With mask 5, pass indices 0 and 2 are taken and 1 is skipped.
            if (id >= 32 || !((m_techniqueStageMask >> id) & 1) || !stage.pass) continue;
            // Bits here follow the position in pipe.stages, which is what Collect intersects with
            // its filter.
            stageBits |= gx::StageMask(1) << s;
            writer.BeginPass(*stage.pass);
            for (u32 i = 0; i < m_draws.size(); ++i) {
                gx::FlattenedDrawState state;
                writer.PreFlattenStates(state, 1, &m_stateGroups[i]);
                // Collect relies on one item per draw in every stage.
                m_cache[s].push_back(
                    writer.CompileDrawItem("trails", m_draws[i], state, nullptr, nullptr, nullptr, nullptr));
            }
            writer.EndPass();
        }
        m_items.End();
    }
    m_stageBits = stageBits;
}

u32 VehicleTrailRenderer::Collect(gx::SceneQueues& queues, const gx::BoundsVisibility&, const gx::PipelineStages& pipe,
                                  gx::StageMask filter, void*) {
    FutexLock lock(s_trailLock, true);
    tqPROFILE_ZONE("VehicleTrailRenderer_Collect");
    if (m_draws.empty()) return 0;
    if (!tqVerifyMsg(m_cache.size() == pipe.stages.size(), "m_cache.size() == pipe.stages.size()")) return 0;
    u32 added = 0;
    ForEachCameraStage(
        queues, m_stageBits & filter & pipe.stageMask,
        [&](const gx::SceneQueues::CameraStages&, gx::StageIndex s, rde::vector<gx::DrawItemKey>& queue) {
            const rde::vector<const gx::DrawItem*>& items = m_cache[s];
            // Fails when UpdateBuffers changed the number of draws and CacheDrawItems has not run
            // since.
            if (!tqVerifyMsg(items.size() == m_draws.size(), "m_cache[stageIdx].size() == m_draws.size()")) return;
            for (const gx::DrawItem* item : items) {
                if (!item) continue;
                queue.push_back({gx::DrawItemSortKey(*item), item});
                // Counts queue entries, not trails: 3 trails pushed into 2 stage queues return 6.
                ++added;
            }
        });
    return added;
}

gx::BoundsCollection VehicleTrailRenderer::Bounds() { return StageBounds(m_stageBits); }

}  // namespace tavik
