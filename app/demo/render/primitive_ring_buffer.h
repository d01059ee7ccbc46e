#pragma once
// Per-frame indexed triangles written by the CPU (menus, HUD quads) into a
// vertex ring and an index ring, drawn as a scene layer: every WriteBatch
// becomes one draw item per stage it names, rebuilt after every frame since
// the batches' offsets move each frame.
//
// Threads: the render task of one frame; the rings are mapped only between
// BeginFrame and EndFrame.
#include "render/draw_item_arena.h"
#include "render/ring_buffer.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/gx/draw_item.h"
#include "tavik/gx/draw_item_scene.h"
#include "tavik/rde/hash_map.h"
#include "tavik/rde/vector.h"

namespace tavik {

class PrimitiveRingBuffer final : public gx::DrawLayer {
public:
    static constexpr u32 kVertexSize = 32;
    static constexpr u32 kIndexSize = 2;
    static constexpr u32 kVertexRingSize = 0x800000;
    static constexpr u32 kIndexRingSize = 0x400000;
    // 16-bit indices address no more vertices than this in one batch.
    static constexpr u32 kMaxBatchVertices = 65536;
    // The first block of the draw-item arena; a busier frame overflows to the heap.
    static constexpr u32 kItemArenaSize = 0x40000;

    // Hashed and compared byte for byte.
    struct VertexFormat {
        u32 streamFormat = 0;
        u8 stride = 0;
        u8 index32 = 0;
        u8 pad[2] = {};

        friend bool operator==(const VertexFormat& a, const VertexFormat& b) {
            return a.streamFormat == b.streamFormat && a.stride == b.stride && a.index32 == b.index32;
        }
    };
    static_assert(sizeof(VertexFormat) == 8);
    struct VertexFormatHash {
        rde::hash_value_t operator()(const VertexFormat& f) const;
    };

    struct Batch {
        const gx::StateGroup* stateGroup;
        u32 stageMask;  // shader pass ids the batch is drawn in
        u32 primitiveType;
        u32 primitiveCount;
        u32 baseVertex;  // vertex offset / kVertexSize
        u32 startIndex;  // index offset / kIndexSize
        u8 flags[2];
        VertexFormat vertexFormat;
        u8 viewMask;  // cameras whose view mask shares a bit
    };

    struct CachedDraw {
        const gx::DrawItem* item;
        u8 viewMask;
    };

    // Memory of one batch; all null and zero when the batch was refused.
    struct WriteResult {
        void* vertices = nullptr;
        void* indices = nullptr;
        u32 vertexBytes = 0;
        u32 indexBytes = 0;
    };

    PrimitiveRingBuffer() = default;
    ~PrimitiveRingBuffer() override;

    // Once, with the id DrawItemScene::AllocLayer gave.
    void SetLayerId(u32 layerId);
    // Creates "PrimitivesV", "PrimitivesI" and the draw-item arena in scope.
    void Initialize(Scope& scope, gx::GpuDevice& device);
    // Releases both GPU buffers and the cached draw items.
    void DisposeGraphics(gx::GpuDevice& device);

    void BeginFrame(gx::GpuContext& context);
    void EndFrame(gx::GpuContext& context);
    // Room for vertexCount 32-byte vertices and indexCount 16-bit indices
    // relative to the batch's first vertex, filled by the caller before
    // EndFrame. Empty when the rings are full, or for more vertices than
    // 16-bit indices address (logged once).
    WriteResult WriteBatch(u32 vertexCount, u32 indexCount, const gx::StateGroup* stateGroup, u32 stageMask,
                           u32 streamFormat, u8 viewMask);
    // The vertex stream and index buffer of a format, cached.
    const gx::StateGroup* GetVertexStates(gx::GpuDevice& device, const VertexFormat& format);

    void CacheDrawItems(gx::GpuDevice& device, const gx::PipelineStages& pipe, gx::StageMask dirty) override;
    u32 Collect(gx::SceneQueues& queues, const gx::BoundsVisibility& visibility, const gx::PipelineStages& pipe,
                gx::StageMask filter, void* perLayerOut) override;
    gx::BoundsCollection Bounds() override;
    u32 Id() const override { return m_id; }

    u32 m_id = 0;
    Scope* m_scope = nullptr;  // holds the rings and the vertex states
    u32 m_frameStageMask = 0;
    RingBuffer* m_vertices = nullptr;
    RingBuffer* m_indices = nullptr;
    rde::vector<Batch> m_batches;
    rde::hash_map<VertexFormat, const gx::StateGroup*, VertexFormatHash> m_vertexStates;
    rde::vector<rde::vector<CachedDraw>> m_cache;  // per pipeline stage
    DrawItemArena m_items;
    gx::StageMask m_stageBits = 0;
    u32 m_vertexRingSize = kVertexRingSize;
    u32 m_indexRingSize = kIndexRingSize;
    bool m_dirty = false;
    bool m_loggedOversize = false;

private:
    void ClearCache();
};

// A camera's sorted keys as pass submission reads them.
gx::DrawList SubmissionList(const rde::vector<gx::DrawItemKey>& keys);

}  // namespace tavik
