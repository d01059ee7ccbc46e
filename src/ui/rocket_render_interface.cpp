/*
 * Records the triangles that libRocket asks to be drawn and later submits them to the GPU.
 * BeginFrame opens a render pass and points the vertex and index streams at the interface's own
 * CPU buffers; every RenderGeometry or RenderCompiledGeometry call then appends to those streams
 * and adds a draw item; EndFrame copies the new geometry to the list's storage and fills in the
 * MarkupDrawData. DeferredGuiSubmit uploads a whole list once and submits its passes one after the
 * other under a lock, because all lists share one set of GPU buffers. Draws are dropped until the
 * shader pack callback has built the stream state and found the technique.
 */
#include <cstring>

#include "gx/gpu_device_d11.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/hash.h"
#include "tavik/core/heap.h"
#include "tavik/core/log.h"
#include "tavik/core/memory_tags.h"
#include "tavik/core/profile.h"
#include "tavik/gx/dma_context.h"
#include "tavik/gx/gpu_marker.h"
#include "tavik/gx/render_pass.h"
#include "tavik/gx/state_group.h"
#include "tavik/rendering/pipeline_assets.h"
#include "tavik/ui/markup_draw_list.h"
#include "tavik/ui/markup_image.h"
#include "tavik/ui/markup_system.h"


namespace tavik {

namespace {

using Rocket::Core::Vertex;

// The record behind a compiled-geometry handle.
struct CompiledMarkupGeometry {
    // Zero means untextured. The record only remembers the handle and does not own the texture, so
    // releasing the geometry leaves the texture alone.
    Rocket::Core::TextureHandle texture;
    Vertex* vertices;
    u32* indices;
    // Whole triangles, not indices: 8 indices are kept as 2 triangles, and RenderCompiledGeometry
    // turns that back into 6 indices.
    u32 triangles;
    u32 numVertices;
};

// The id is copied out before the owner is cleared, otherwise there would be nothing left to hand
// to the device. The owner ends up empty even when there is no device.
void ReleaseMarkupBuffer(gx::GpuDevice* device, OwnId<BufferId>& buffer) {
    const BufferId id = buffer;
    buffer = BufferId();
    if (device && id.IsValid()) device->ReleaseBuffer(id);
}

// Receives the interface that the constructor registered as the callback's argument. Together the
// two steps below set m_streamStateBuilt and m_technique, and RecordMarkupGeometry refuses draws
// until it has both.
void OnMarkupPacksLoaded(void* self) {
    auto& r = *static_cast<RocketRenderInterface*>(self);
    r.InitState();
    // Reflect is called only with a device and a non-negative slot; otherwise info is null and the
    // technique is left as it was.
    const gx::ShaderPackInfo* info = r.m_device && r.m_shaderPack.Slot() >= 0 ? r.m_shaderPack.Reflect(*r.m_device)
                                                                              : nullptr;
    if (info) r.ResolveShaders(*info);
}

}  // namespace

// The CPU storage is made even without a device, so the pointers to it do not depend on one. The
// GPU objects below need the device, and the shader pack needs the asset scope as well. Memory
// taken from the scope is not freed in the destructor, so the scope has to outlive the interface.
RocketRenderInterface::RocketRenderInterface(Scope& scope, gx::GpuDevice* device, AssetScope* assets, u32 workers)
    : m_device(device) {
    m_ownVertices = scope.Alloc<Vertex>(kMaxVertices, memory_tags::kMarkup);
    std::memset(static_cast<void*>(m_ownVertices), 0, sizeof(Vertex) * kMaxVertices);
    m_ownIndices = scope.Alloc<u32>(kMaxIndices, memory_tags::kMarkup);
    // A fixed block that InitState fills later. Draw items are given this address, so it must stay
    // put while the content arrives.
    m_streamState = static_cast<gx::StateGroup*>(scope.Alloc(kStreamStateBytes, 16, memory_tags::kMarkup));
    std::memset(m_streamState, 0, kStreamStateBytes);
    if (!device) return;

    if (assets) {
        m_shaderPack = device->GetShaderPackPool().Load(*assets, kPipelineEffectAsset);
        tqAssertMsg(m_shaderPack.Storage(), "m_shaderPack");
        // The cast is unchecked: the device passed in has to be a GpuDeviceD11.
        // RecordMarkupGeometry relies on the same thing.
        static_cast<gx::GpuDeviceD11*>(device)->m_streams.Load(*assets, kTestShaderFormatAsset);
        // The callback holds a plain pointer to this object, which is why the destructor has to
        // mark it as done if it has not run yet.
        m_loaded = scope.New<AssetsLoadedCallback>("RocketRenderInterface", &OnMarkupPacksLoaded, this, workers);
        assets->OnLoaded(m_loaded);
    }

    const gx::GpuResourceInfo vb("RenderInterfaceVertexBuffer", memory_tags::gpu::kMarkup);
    // Created without initial data and writable by the CPU, because PrepareDrawList refills it for
    // each submitted list.
    m_vertexBuffer = device->CreateBuffer(vb, nullptr, m_vbSize, gx::BufferBindFlags::VertexBuffer,
                                          gx::UsageFlags::GpuRead | gx::UsageFlags::CpuWriteFrequently);
    const gx::GpuResourceInfo ib("RenderInterfaceIndexBuffer", memory_tags::gpu::kMarkup);
    m_indexBuffer = device->CreateBuffer(ib, nullptr, m_ibSize, gx::BufferBindFlags::IndexBuffer32,
                                         gx::UsageFlags::GpuRead | gx::UsageFlags::CpuWriteFrequently);
    const float zero[4] = {};
    m_constantBuffer = device->CreateConstantBuffer(
        gx::GpuResourceInfo("RenderInterfaceConstantBuffer", memory_tags::gpu::kMarkup), zero, kConstantBytes,
        gx::UsageFlags::GpuRead | gx::UsageFlags::CpuWriteFrequently);

    // Premultiplied-style blending of straight-alpha colour; alpha adds up.
    gx::StateGroupWriter writer;
    // Built in the constructor's scope rather than a temporary one, since m_passState is used
    // again by every BeginFrame.
    writer.Begin(*device, &scope);
    writer.SetBlend(gx::StraightAlphaBlendDesc());
    writer.SetDepthStencil(gx::NoDepthDesc());
    writer.SetRaster(gx::CullNoneDesc());
    // This is the buffer that DeferredGuiSubmit updates before each pass. The pass state names the
    // buffer, not its contents, so it need not be rebuilt when the target size changes.
    writer.SetConstantBuffer(2, m_constantBuffer);
    const gx::StateGroup* passGroup = writer.End();
    gx::RenderPassWriter passes;
    passes.Begin(*device, scope);
    m_passState = passes.CreatePassState(passGroup, nullptr);
    passes.End();

    // Only colour is set to clear. The command is made once here, and EndFrame attaches it to a
    // render that asked for clearing.
    gx::ClearSettings clear = {};
    clear.colorMode = gx::ClearMode::Clear;
    clear.depthMode = gx::ClearMode::Restore;
    clear.stencilMode = gx::ClearMode::Restore;
    m_clearCommand = gx::MakeClearCommand(scope, clear);
}

RocketRenderInterface::~RocketRenderInterface() {
    // A scope torn down before it ever finished loading never runs it.
    if (m_loaded && !m_loaded->done) m_loaded->done = 1;
    gx::GpuDevice* device = m_device.Get();
    ReleaseMarkupBuffer(device, m_vertexBuffer);
    ReleaseMarkupBuffer(device, m_indexBuffer);
    const ConstantBufferId cb = m_constantBuffer;
    m_constantBuffer = ConstantBufferId();
    if (device && cb.IsValid()) device->ReleaseConstantBuffer(cb);
    // Whatever is still in the set was created here and never passed to ReleaseTexture by
    // libRocket. The ids go straight to the device, because ReleaseTexture would erase from the
    // set while it is being walked.
    if (!m_liveTextures.empty()) {
        tqLogWarn("Rocket", "libRocket leaked %d textures. Cleaning up...", int(m_liveTextures.size()));
        if (device)
            for (u16 id : m_liveTextures) device->ReleaseTexture(TextureId(id));
        m_liveTextures.clear();
    }
    m_textureNames.clear();
}

// Builds the vertex and index binding shared by all draws. It stores the ids of the two buffers,
// so it has to run again if either buffer is ever replaced.
void RocketRenderInterface::InitState() {
    if (!m_device) return;
    gx::GpuDevice& device = *m_device;
    gx::StateGroupWriter writer;
    // The group is only assembled in this local memory, which is gone on return; the copy into
    // m_streamState is what the draws refer to.
    LocalScope<256> local;
    writer.Begin(device, &local.Get());
    gx::VertexStreamsDesc streams;
    streams.streamFormat = device.FindStreamFormat(Fnv32a("rocket"));
    streams.buffers[0] = BufferId(m_vertexBuffer).Value();
    // The stride is narrowed to 8 bits, so kVertexBytes must stay below 256. It also has to equal
    // sizeof(Vertex), because the vertices are copied as whole Vertex structs.
    streams.strides[0] = u8(kVertexBytes);
    streams.offsets[0] = 0;
    streams.numBuffers = 1;
    streams.indexBuffer = BufferId(m_indexBuffer).Value();
    streams.index32 = 1;
    writer.SetVertices(streams);
    const gx::StateGroup* group = writer.End();
    // The group must fit the block reserved by the constructor. If it does not, nothing is copied
    // and the built flag is not set, so the memcpy can never run past the block.
    const bool fits = group && group->Size() <= kStreamStateBytes;
    if (!tqVerifyMsg(fits, "m_streamState == (void*)stack.Begin()")) return;
    std::memcpy(m_streamState, group, group->Size());
    m_streamStateBuilt = true;
}

// A negative index means the pack has no such technique. m_technique is then left untouched, and
// while it is null every draw is dropped.
void RocketRenderInterface::ResolveShaders(const gx::ShaderPackInfo& info) {
    const s32 idx = info.GraphicsTechniqueIndex("rocket");
    if (!tqVerifyMsg(idx >= 0, "idx >= 0")) return;
    m_technique = info.GraphicsTechniqueState(u32(idx));
}

// Opens one render. It must be paired with EndFrame using the same scratch scope, and renders
// cannot be nested: a non-null m_frameScratch marks one as open. The pass and the draw items are
// built in scratch, so scratch has to live until the list has been submitted.
void RocketRenderInterface::BeginFrame(Scope& scratch, MarkupDrawData& data, TextureId target, u32 width, u32 height,
                                       bool clear, const gx::RenderPassViewport* viewport,
                                       MarkupVertexStorage* vertices, MarkupIndexStorage* indices) {
    tqPROFILE_ZONE("MarkupRenderInterface_BeginFrame");
    tqAssertMsg(!m_frameScratch, "!m_frameScratch");
    tqAssertMsg(target != TextureId(0), "target != TextureId(0)");
    m_drawItems.clear();
    m_clear = clear;
    // Offsets count from the list's start: the own buffers are written
    // after the list's count and copied out at the end.
    m_vertices = {m_ownVertices, kMaxVertices, vertices ? vertices->count : 0};
    m_indices = {m_ownIndices, kMaxIndices, indices ? indices->count : 0};
    m_frameScratch = &scratch;
    tqAssertMsg(!m_stage, "!m_stage");
    m_stage = nullptr;
    if (m_device) {
        gx::RenderPassWriter passes;
        passes.Begin(*m_device, scratch);
        m_stage = passes.Create("Markup", 0, m_passState, target, TextureId(), viewport);
        passes.End();
        // Without a stage the writer is never begun, and EndFrame checks the same pointer before
        // ending it. Draws recorded in between are dropped.
        if (m_stage) {
            m_writer.Begin(*m_device, &scratch);
            m_writer.BeginPass(*m_stage);
        }
    }
    // The reciprocal of the target size, so a width of 1280 gives 0.00078125. A zero size gives 0
    // instead of a division by zero.
    data.constants[0] = width ? 1.0f / float(width) : 0.0f;
    data.constants[1] = height ? 1.0f / float(height) : 0.0f;
    data.constants[2] = 0;
    data.constants[3] = 0;
    data.target = target;
}

namespace {

// Copies what a render added to the list's storage (own[count, size)),
// doubling the storage's block in scratch when it does not fit.
template <class T>
void KeepRendered(Scope& scratch, const T* own, u32 size, T*& data, u32& count, u32& capacity) {
    // Nothing was added, so the list keeps its storage as it is, even if it has none yet.
    if (size <= count) return;
    if (size > capacity || !data) {
        constexpr u32 kFirstCapacity = 1024;
        // With no capacity yet and 3000 elements to hold, this goes from 1024 to 2048 to 4096.
        // Starting from a non-zero value matters, as doubling zero would never end.
        u32 grown = capacity ? capacity : kFirstCapacity;
        while (grown < size) grown *= 2;
        T* block = scratch.Alloc<T>(grown, memory_tags::kMarkup);
        // Elements from earlier renders have to move along, because their draw items address them
        // by offset from the start. The old block is not freed here; it belongs to the scope it
        // came from.
        if (count) std::memcpy(static_cast<void*>(block), data, sizeof(T) * count);
        data = block;
        capacity = grown;
    }
    // Source and destination use the same offset, count, so the offsets already written into draw
    // items stay right in the list's storage.
    std::memcpy(static_cast<void*>(data + count), own + count, sizeof(T) * (size - count));
    count = size;
}

}  // namespace

// Closes the render opened by BeginFrame. Clearing m_frameScratch and m_stage makes any later
// geometry call count as outside a render until the next BeginFrame.
void RocketRenderInterface::EndFrame(Scope& scratch, MarkupDrawData& data, MarkupVertexStorage* vertices,
                                     MarkupIndexStorage* indices) {
    tqPROFILE_ZONE("MarkupRenderInterface_EndFrame");
    tqAssertMsg(m_stage, "m_stage");
    tqAssertMsg(m_frameScratch == &scratch, "m_frameScratch == &a");
    m_frameScratch = nullptr;
    // Without a storage argument the recorded elements stay in the own buffer only, where the next
    // render may overwrite them.
    if (vertices) KeepRendered(scratch, m_ownVertices, m_vertices.size, vertices->data, vertices->count,
                               vertices->capacity);
    if (indices) KeepRendered(scratch, m_ownIndices, m_indices.size, indices->data, indices->count, indices->capacity);
    if (m_stage) {
        m_writer.EndPass();
        m_writer.End();
    }
    data.items = m_drawItems.data();
    data.numItems = u32(m_drawItems.size());
    data.stage = m_stage;
    // A null clear command is passed along as it is to Submit and stands for a render that keeps
    // the target's content.
    data.clear = m_clear ? m_clearCommand : nullptr;
    m_stage = nullptr;
}

namespace {

// Appends one draw's geometry and compiles its item; false when it was
// dropped.
bool RecordMarkupGeometry(RocketRenderInterface& r, const Vertex* vertices, u32 numVertices, const u32* indices,
                          u32 numIndices, Rocket::Core::TextureHandle texture,
                          const Rocket::Core::Vector2f& translation) {
    // Outside a render, or before the packs, there is no pass or technique
    // to compile against.
    if (!r.m_frameScratch || !r.m_stage || !r.m_technique || !r.m_streamStateBuilt || !r.m_device) {
        // Every such drop is counted, but only the first is logged, since a whole document drawn
        // too early would otherwise flood the log.
        ++r.m_droppedGeometry;
        if (!r.m_droppedLogged) {
            r.m_droppedLogged = true;
            tqLogWarn("Rocket", "Markup geometry outside a render or before the \"rocket\" technique is dropped");
        }
        return false;
    }
    // The sums are made in 64 bits so that a huge count cannot wrap round and pass. The comparison
    // is strict, so a stream never becomes completely full: with a capacity of 1000 and 990 in
    // use, 9 more fit and 10 do not.
    if (!(u64(numVertices) + r.m_vertices.size < r.m_vertices.capacity &&
          u64(numIndices) + r.m_indices.size < r.m_indices.capacity)) {
        tqAssertMsg(false, "false");
        return false;
    }
    const u32 firstVertex = r.m_vertices.size;
    for (u32 i = 0; i < numVertices; ++i) {
        // The translation is added to a copy. Compiled geometry keeps its original positions and
        // can be drawn again elsewhere.
        Vertex v = vertices[i];
        v.position.x += translation.x;
        v.position.y += translation.y;
        r.m_vertices.data[firstVertex + i] = v;
    }
    r.m_vertices.size += numVertices;
    const u32 firstIndex = r.m_indices.size;
    // Indices are copied unchanged and still count from the geometry's own first vertex; the
    // draw's vbOffset moves them to the right place in the shared stream.
    if (numIndices) std::memcpy(r.m_indices.data + firstIndex, indices, numIndices * sizeof(u32));
    r.m_indices.size += numIndices;

    gx::GpuDevice& device = *r.m_device;
    // Texture handles are plain 16-bit texture ids, as given out by LoadTexture and
    // GenerateTexture, with 0 kept for no texture.
    const TextureId id = TextureId(u16(texture));
    tqAssertMsg(texture == 0 || !device.IsTextureNull(id),
                "texture == 0 || !m_device.IsTextureNull((TextureId)(TextureId::Type)texture)");
    gx::StateGroupWriter writer;
    writer.Begin(device, r.m_frameScratch);
    // Slot 0 is bound for untextured draws too, with the device's m_missing texture. The option on
    // the next line, 1 or 0, tells the two cases apart.
    writer.SetResourceList(0, texture ? id : static_cast<gx::GpuDeviceD11&>(device).m_missing);
    writer.SetShaderOptions(texture ? 1u : 0u, 1u);
    const gx::StateGroup* group = writer.End();
    tqAssertMsg(numIndices % 3 == 0, "num_indices%3 == 0");
    gx::DrawDesc desc;
    desc.type = gx::DrawType::Indexed;
    desc.primitive = gx::Primitive::TriangleList;
    // The count is in triangles, while both offsets are in elements. A quad of 4 vertices and 6
    // indices, added after 400 vertices and 600 indices, gets count 2, vbOffset 400 and ibOffset
    // 600.
    desc.count = s32(numIndices / 3);
    desc.vbOffset = s32(firstVertex);
    desc.ibOffset = firstIndex;
    // Only the first group is built per draw; the stream state and the technique are shared by all
    // draws.
    const gx::StateGroup* groups[3] = {group, r.m_streamState, r.m_technique};
    const gx::DrawItem* item = r.m_writer.Add("geo", desc, 3, groups);
    // If no item was made, the geometry copied above still takes up room in the streams, but
    // nothing draws it.
    if (item) r.m_drawItems.push_back(item);
    return item != nullptr;
}

}  // namespace

void RocketRenderInterface::RenderGeometry(Vertex* vertices, int numVertices, int* indices, int numIndices,
                                           Rocket::Core::TextureHandle texture,
                                           const Rocket::Core::Vector2f& translation) {
    // Negative counts must be turned away before the casts below: -1 would become 4294967295. A
    // null array is accepted only with a count of zero.
    if (numVertices < 0 || numIndices < 0 || (numVertices && !vertices) || (numIndices && !indices)) return;
    RecordMarkupGeometry(*this, vertices, u32(numVertices), reinterpret_cast<const u32*>(indices), u32(numIndices),
                         texture, translation);
}

// Makes a private copy of the geometry, which lives until ReleaseCompiledGeometry. Needs neither a
// device nor an open render. A result of 0 makes libRocket fall back to RenderGeometry.
Rocket::Core::CompiledGeometryHandle RocketRenderInterface::CompileGeometry(Vertex* vertices, int numVertices,
                                                                            int* indices, int numIndices,
                                                                            Rocket::Core::TextureHandle texture) {
    tqAssertMsg(numIndices % 3 == 0, "num_indices%3 == 0");
    if (numVertices < 0 || numIndices < 0 || (numVertices && !vertices) || (numIndices && !indices)) return 0;
    auto* geo = static_cast<CompiledMarkupGeometry*>(
        AlignedMalloc(sizeof(CompiledMarkupGeometry), alignof(CompiledMarkupGeometry), memory_tags::kMarkup));
    if (!geo) return 0;
    geo->texture = texture;
    geo->numVertices = u32(numVertices);
    geo->triangles = u32(numIndices) / 3;
    // The extra byte keeps the request above zero for empty geometry, so a null result can only
    // mean that the allocation failed.
    geo->vertices = static_cast<Vertex*>(AlignedMalloc(sizeof(Vertex) * u64(numVertices) + 1, 8, memory_tags::kMarkup));
    geo->indices = static_cast<u32*>(AlignedMalloc(sizeof(u32) * u64(numIndices) + 1, 8, memory_tags::kMarkup));
    if (!geo->vertices || !geo->indices) {
        AlignedFree(geo->vertices);
        AlignedFree(geo->indices);
        AlignedFree(geo);
        return 0;
    }
    if (numVertices) std::memcpy(static_cast<void*>(geo->vertices), vertices, sizeof(Vertex) * u64(numVertices));
    if (numIndices) std::memcpy(geo->indices, indices, sizeof(u32) * u64(numIndices));
    return reinterpret_cast<Rocket::Core::CompiledGeometryHandle>(geo);
}

// May be called many times for one handle, with a different translation each time. A zero handle
// draws nothing.
void RocketRenderInterface::RenderCompiledGeometry(Rocket::Core::CompiledGeometryHandle handle,
                                                   const Rocket::Core::Vector2f& translation) {
    const auto* geo = reinterpret_cast<const CompiledMarkupGeometry*>(handle);
    if (!geo) return;
    tqAssertMsg(geo->texture == 0 || !m_device || !m_device->IsTextureNull(TextureId(u16(geo->texture))),
                "geo->texture == 0 || !m_device.IsTextureNull((TextureId)(TextureId::Type)geo->texture)");
    RecordMarkupGeometry(*this, geo->vertices, geo->numVertices, geo->indices, geo->triangles * 3, geo->texture,
                         translation);
}

// Frees all three blocks made by CompileGeometry, so the handle must not be used again. Draws
// already recorded are not affected, as they work on copies.
void RocketRenderInterface::ReleaseCompiledGeometry(Rocket::Core::CompiledGeometryHandle handle) {
    auto* geo = reinterpret_cast<CompiledMarkupGeometry*>(handle);
    if (!geo) return;
    AlignedFree(geo->vertices);
    AlignedFree(geo->indices);
    AlignedFree(geo);
}

void RocketRenderInterface::EnableScissorRegion(bool enable) { m_scissorEnabled = enable; }

void RocketRenderInterface::SetScissorRegion(int x, int y, int width, int height) {
    m_scissor[0] = x;
    m_scissor[1] = y;
    m_scissor[2] = width;
    m_scissor[3] = height;
}

// Reads the whole file through libRocket's file interface, decodes it and makes a texture from the
// pixels. The two output arguments are written only on success.
bool RocketRenderInterface::LoadTexture(Rocket::Core::TextureHandle& texture, Rocket::Core::Vector2i& dimensions,
                                        const Rocket::Core::String& source) {
    tqPROFILE_ZONE("LoadTexture");
    Rocket::Core::FileInterface* files = Rocket::Core::GetFileInterface();
    if (!files || !m_device) return false;
    const Rocket::Core::FileHandle file = files->Open(source);
    if (!file) return false;
    // Origin 2 seeks from the end, so the following Tell gives the file's length; the second seek
    // goes back to the start for reading.
    files->Seek(file, 0, 2);
    const size_t length = files->Tell(file);
    files->Seek(file, 0, 0);
    // Empty files and files above 2147483647 bytes get no buffer. The steps below then fall
    // through to the common cleanup and the call fails.
    u8* bytes = length > 0 && length <= 0x7FFFFFFFu ? static_cast<u8*>(AlignedMalloc(length, 16, memory_tags::kMarkup))
                                                   : nullptr;
    const size_t read = bytes ? files->Read(bytes, length, file) : 0;
    files->Close(file);
    u32 width = 0, height = 0;
    // A short read counts as a failure, so a partly filled buffer is never decoded.
    u8* pixels = bytes && read == length ? DecodeMarkupImage(bytes, length, &width, &height) : nullptr;
    bool made = false;
    if (pixels) {
        const TextureId id =
            m_device->CreateTexture(nullptr, gx::GpuResourceInfo(source.c_str(), memory_tags::gpu::kMarkup),
                                    gx::TextureFlags::GpuRead, width, height, 1, 1, gx::TextureFormat::RGBA8, pixels);
        if (id.IsValid()) {
            m_liveTextures.insert(id.Value());
            texture = Rocket::Core::TextureHandle(id.Value());
            dimensions = Rocket::Core::Vector2i{int(width), int(height)};
            // The device may give a released id out again, so an old name under this id is removed
            // first.
            m_textureNames.erase(id.Value());
            m_textureNames.insert(id.Value(), rde::string(source.c_str()));
            made = true;
        }
    }
    FreeMarkupImage(pixels);
    AlignedFree(bytes);
    return made;
}

// The source must hold four bytes per pixel: a 256 by 128 texture reads 131072 bytes. Textures
// made here get no entry in m_textureNames.
bool RocketRenderInterface::GenerateTexture(Rocket::Core::TextureHandle& texture, const Rocket::Core::byte* source,
                                            const Rocket::Core::Vector2i& dimensions) {
    tqPROFILE_ZONE("GenerateTexture");
    if (!m_device || !source || dimensions.x <= 0 || dimensions.y <= 0) return false;
    const TextureId id = m_device->CreateTexture(nullptr, gx::GpuResourceInfo("RocketTexture", memory_tags::gpu::kMarkup),
                                                 gx::TextureFlags::GpuRead, u32(dimensions.x), u32(dimensions.y), 1, 1,
                                                 gx::TextureFormat::RGBA8, source);
    if (!id.IsValid()) return false;
    m_liveTextures.insert(id.Value());
    texture = Rocket::Core::TextureHandle(id.Value());
    return true;
}

void RocketRenderInterface::ReleaseTexture(Rocket::Core::TextureHandle texture) {
    // The range is checked before narrowing to 16 bits. Otherwise a handle of 0x10005 would become
    // 5 and release an unrelated texture.
    if (texture == 0 || texture > 0xFFFF) return;
    const u16 id = u16(texture);
    // An id released once may already name someone else's new texture: only
    // a live one goes back to the device.
    if (m_liveTextures.erase(id) == 0) {
        tqLogError("Rocket", "Double released a Rocket texture???");
        return;
    }
    if (m_device) m_device->ReleaseTexture(TextureId(id));
    m_textureNames.erase(id);
}

namespace {

// The texts of one upload's three checks.
struct MarkupUploadChecks {
    const char* fitsBuffer;
    const char* holdsData;
    const char* mapped;
};

// One write-discard copy of bytes into buffer, of at most capacity bytes.
void UploadMarkupStorage(gx::GpuContext& context, BufferId buffer, const void* data, u32 bytes, u32 capacity,
                         const MarkupUploadChecks& checks) {
    // Nothing is mapped for an empty list, so the buffer keeps what it held.
    if (!data || bytes == 0) return;
    gx::ResourceLock lock;
    // Discarding gives up the buffer's whole old content, so a single call has to bring everything
    // the list's draws refer to.
    context.Map(lock, gx::MapMode::WriteDiscard, buffer, bytes);
    const bool fits = tqVerifyMsg(lock.size <= capacity, checks.fitsBuffer) &&
                      tqVerifyMsg(lock.size >= bytes, checks.holdsData);
    // A failed size check skips the copy but not the unmap below, so a mapped buffer is not left
    // locked.
    if (tqVerifyMsg(lock.data, checks.mapped) && fits) std::memcpy(lock.data, data, bytes);
    if (lock.mapped) context.Unmap(lock, buffer);
}

}  // namespace

// Has to run before the list's passes are submitted and under m_lock, because it replaces the
// content of buffers that all lists share.
void RocketRenderInterface::PrepareDrawList(gx::GpuContext& context, const MarkupDrawList& list) {
    {
        tqPROFILE_ZONE("WriteVertices");
        UploadMarkupStorage(context, m_vertexBuffer, list.m_vertices.data, list.m_vertices.count * kVertexBytes,
                            m_vbSize,
                            {"vbLock.Size() <= m_vbSize", "vbLock.Size() >= data._vertexData.Size() * sizeof(Vertex)",
                             "vbLock.Data()"});
    }
    {
        tqPROFILE_ZONE("WriteIndices");
        // Indices are 4 bytes each, matching the 32-bit index buffer and the index32 flag set in
        // InitState.
        UploadMarkupStorage(context, m_indexBuffer, list.m_indices.data, list.m_indices.count * 4, m_ibSize,
                            {"ibLock.Size() <= m_ibSize", "ibLock.Size() >= data._indexData.Size() * sizeof(u32)",
                             "ibLock.Data()"});
    }
}

MarkupDrawList::~MarkupDrawList() {
    // The pointer array starts out inside the object, and only a grown one came from the heap. The
    // entries it points to are not freed here.
    if (m_drawData != m_inlineDrawData) AlignedFree(m_drawData);
}

// Appends a pointer without copying what it points to, so the entry must stay alive until the list
// is submitted. If growing fails, the entry is left out and the list stays as it was.
void MarkupDrawList::PushDrawData(MarkupDrawData* data) {
    if (m_numDrawData == m_drawDataCapacity) {
        const u32 capacity = m_drawDataCapacity * 2;
        auto* grown = static_cast<MarkupDrawData**>(AlignedMalloc(sizeof(MarkupDrawData*) * capacity, 8, MemoryTag()));
        if (!grown) return;
        if (m_numDrawData) std::memcpy(grown, m_drawData, sizeof(MarkupDrawData*) * m_numDrawData);
        if (m_drawData != m_inlineDrawData) AlignedFree(m_drawData);
        m_drawData = grown;
        m_drawDataCapacity = capacity;
    }
    m_drawData[m_numDrawData++] = data;
}

void DeferredGuiSubmit(gx::GpuContext& context, const MarkupDrawList& list) {
    tqPROFILE_ZONE("DeferredGuiSubmit");
    if (RocketSystem* system = g_rocketSystem) {
        // Counted before the interface is looked up, so the totals also include lists that end up
        // not being drawn.
        ++system->m_submittedLists;
        system->m_submittedCommands += list.Count();
    }
    // Gives null when no interface, or one of another type, is installed; the list is then
    // skipped.
    auto* installed = dynamic_cast<RocketRenderInterface*>(Rocket::Core::GetRenderInterface());
    if (!installed) return;
    RocketRenderInterface& r = *installed;
    LocalScope<1024> local("local");
    const u32 n = list.NumDrawData();
    // One slot per entry is enough, since each entry adds at most one target.
    TextureId* mips = n ? local->Alloc<TextureId>(n) : nullptr;
    u32 numMips = 0;
    {
        // Held over the upload and all passes. A second submit in between would overwrite the
        // geometry and constants that the remaining passes still need.
        FutexLock lock(r.m_lock, true);
        if (n > 0 && mips) {
            gx::GpuMarkerScope marker(context, "Markup");
            r.PrepareDrawList(context, list);
            for (u32 i = 0; i < n; ++i) {
                const MarkupDrawData* data = list.DrawData(i);
                // Entries without draws are skipped altogether, and so is their clear command.
                if (!data || data->numItems == 0 || !data->stage) continue;
                // Each entry may have its own target size, so its constants have to be in place
                // before its own pass is submitted.
                context.Update(r.m_constantBuffer, data->constants, RocketRenderInterface::kConstantBytes);
                gx::DrawList items;
                items.count = data->numItems;
                items.stride = sizeof(const gx::DrawItem*);
                items.entries = data->items;
                context.Submit(*data->stage, items, data->clear);
                const gx::TextureInfo info = context.Device().GetTextureInfo(data->target);
                if (info.flags & gx::TextureFlags::GenerateMips) mips[numMips++] = data->target;
            }
        }
    }
    // Comes after all passes, because the smaller mip levels are derived from the finished image.
    // A target drawn by two entries appears twice in the array.
    if (numMips) context.GenerateMips(numMips, mips, 0);
}

}  // namespace tavik
