// The state-group writer, resource ids in resource-list slots, and the
// group for drawing without vertex buffers.
#include <cstring>

#include "gx/gpu_device_d11.h"
#include "tavik/core/hash.h"
#include "tavik/core/heap.h"
#include "tavik/core/log.h"
#include "tavik/core/memory_tags.h"
#include "tavik/gx/state_group.h"

namespace tavik::gx {

namespace {

using D = StateGroupDescriptor;

constexpr const char* kStateGroupWriterChannel = "StateGroupWriter";

// The engine's stencil operations and compare functions count from 0, the D3D11 enums from 1,
// hence the + 1: fail 0 becomes D3D11_STENCIL_OP_KEEP (1) and func 7 becomes
// D3D11_COMPARISON_ALWAYS (8). This holds only while both sides list their values in the same
// order.
D3D11_DEPTH_STENCILOP_DESC StencilFace(const StencilFaceDesc& f) {
    D3D11_DEPTH_STENCILOP_DESC d;
    d.StencilFailOp = D3D11_STENCIL_OP(f.fail + 1);
    d.StencilDepthFailOp = D3D11_STENCIL_OP(f.depthFail + 1);
    d.StencilPassOp = D3D11_STENCIL_OP(f.pass + 1);
    d.StencilFunc = D3D11_COMPARISON_FUNC(f.func + 1);
    return d;
}

}  // namespace

ResourceListId AsResourceList(TextureId id) {
    const u32 v = id.Value();
    // Bit 0x4000 marks the slot value as a texture, so an id that already has it is refused with a
    // default id. Texture 5 becomes 0x4005.
    if (!tqVerifyMsg((v & 0x4000) == 0, "(id & 0x4000) == 0")) return ResourceListId();
    return ResourceListId(u16(v | 0x4000));
}

ResourceListId AsResourceList(ResourceId id) {
    // A buffer sets both top bits, so buffer 5 becomes 0xC005 and can't be mixed up with texture
    // 5, which is 0x4005.
    if (id.IsBuffer()) return ResourceListId(u16(static_cast<BufferId>(id).Value() | 0xC000));
    return AsResourceList(static_cast<TextureId>(id));
}

// Begin sets both pointers and End clears them, so a writer destroyed between the two trips this
// assert. With a null scope, m_gpu alone shows that the writer is still open.
StateGroupWriter::~StateGroupWriter() { tqAssertMsg(m_alloc == 0 && m_gpu == 0, "m_alloc == 0 && m_gpu == 0"); }

void StateGroupWriter::Mark(u32 flag, const char* twice) {
    // The later value replaces the earlier; the caller hears of it.
    if (m_desc.flags & flag) tqLogError(kStateGroupWriterChannel, "%s", twice);
    m_desc.flags |= flag;
}

// Has to come before the setters: it replaces the whole descriptor, and the blend, depth-stencil
// and raster setters need m_gpu to turn a description into a state id. The scope may be null, as
// CreateNullVerticesStateGroup allows.
void StateGroupWriter::Begin(GpuDevice& gpu, Scope* scope) {
    m_gpu = &gpu;
    m_alloc = scope;
    m_desc = D();
}

void StateGroupWriter::SetBlend(const BlendDesc& desc) {
    if (!tqVerifyMsg(m_gpu, "m_gpu")) return;
    Mark(D::Blend, "Calling SetBlend twice\n");
    m_desc.blend = StateDb::GetStateId(*m_gpu, desc);
}

// Shares its flag and field with the other overload, so one call to each also counts as setting
// blend twice, and the later one wins.
void StateGroupWriter::SetBlend(const MultiBlendDesc& desc) {
    if (!tqVerifyMsg(m_gpu, "m_gpu")) return;
    Mark(D::Blend, "Calling SetBlend twice\n");
    m_desc.blend = StateDb::GetStateId(*m_gpu, desc);
}

void StateGroupWriter::SetDepthStencil(const DepthStencilDesc& s) {
    if (!tqVerifyMsg(m_gpu, "m_gpu")) return;
    GxD3D11_DEPTH_STENCIL_DESC key;
    // Keys are compared byte for byte.
    std::memset(&key, 0, sizeof(key));
    D3D11_DEPTH_STENCIL_DESC& d = key.desc;
    d.DepthEnable = s.depthTest ? 1 : 0;
    d.DepthWriteMask = s.depthWrite ? D3D11_DEPTH_WRITE_MASK_ALL : D3D11_DEPTH_WRITE_MASK_ZERO;
    d.DepthFunc = D3D11_COMPARISON_FUNC(s.depthFunc + 1);
    d.StencilEnable = s.stencilTest ? 1 : 0;
    d.StencilReadMask = s.stencilReadMask;
    d.StencilWriteMask = s.stencilWriteMask;
    d.FrontFace = StencilFace(s.front);
    // Without separate back-face state the front settings are copied, so both faces run the same
    // stencil test.
    d.BackFace = StencilFace(s.separateBackFace ? s.back : s.front);
    key.stencilRef = s.stencilRef;
    // 0 to 1 is the whole depth range and stands for no bounds test, so descriptions without the
    // test don't differ in these fields.
    key.depthBoundsMin = 0.0f;
    key.depthBoundsMax = 1.0f;
    if (s.depthBoundsTest) {
        const bool supported = m_gpu->GetCapabilities().flags & GpuCapabilityFlags::depthBoundsTest;
        tqAssertMsg(supported, "m_gpu->GetCapabilities().depthBoundsTest");
        if (supported && s.boundsMin > 0.0f && s.boundsMax < 1.0f) {
            key.depthBoundsMin = s.boundsMin;
            key.depthBoundsMax = s.boundsMax;
        }
    }
    m_desc.flags |= D::DepthStencil;
    // The lookup is a method of the D3D11 device class, so m_gpu has to be a GpuDeviceD11 here.
    m_desc.depthStencil = static_cast<GpuDeviceD11*>(m_gpu)->GetDepthStencilId(key);
}

void StateGroupWriter::SetRaster(const RasterDesc& desc) {
    if (!tqVerifyMsg(m_gpu, "m_gpu")) return;
    Mark(D::Raster, "Calling SetRaster twice\n");
    m_desc.raster = StateDb::GetRasterId(*m_gpu, desc);
}

void StateGroupWriter::SetScissor(const StateGroupScissor& rect) {
    tqAssertMsg(rect.r >= rect.l && rect.b >= rect.t, "rect.r >= rect.l && rect.b >= rect.t");
    Mark(D::Scissor, "Calling SetScissor twice\n");
    m_desc.scissor = rect;
}

void StateGroupWriter::SetShaderOptions(u32 value, u32 mask) {
    // Bits outside the mask would pass for set options.
    if (!tqVerifyMsg((value & mask) == value, "(userFlags&mask) == userFlags")) value &= mask;
    // An empty mask selects no option, so the flag stays as it was.
    if (!mask) return;
    m_desc.flags |= D::ShaderOptions;
    // Calls add up instead of replacing each other: value 1 with mask 1, then value 2 with mask 2,
    // gives value 3 with mask 3.
    m_desc.optionValue |= value;
    m_desc.optionMask |= mask;
}

void StateGroupWriter::SetVertices(const VertexStreamsDesc& desc) {
    if (m_desc.resources.vertexStreams) tqLogError(kStateGroupWriterChannel, "Calling SetVertices twice\n");
    u32 n = desc.numBuffers;
    // The count is cut to the limit before the copies below, which use n for both their sizes and
    // their positions.
    if (!tqVerifyMsg(n <= kMaxStreamBuffers, "state.numBuffers <= 16")) n = kMaxStreamBuffers;
    m_vertices.head = {desc.streamFormat, desc.indexBuffer, u8(n), u8(desc.index32 ? 1 : 0)};
    // Three arrays are packed without gaps, widest element first: 4-byte offsets, 2-byte buffer
    // ids, 1-byte strides. With n = 3 they take bytes 0 to 11, 12 to 17 and 18 to 20. A reader
    // needs the count from the head to find the second and third.
    std::memcpy(m_vertices.arrays, desc.offsets, 4 * n);
    std::memcpy(m_vertices.arrays + 4 * n, desc.buffers, 2 * n);
    std::memcpy(m_vertices.arrays + 6 * n, desc.strides, n);
    m_desc.flags |= D::Resources;
    // The descriptor points into this writer, not at a copy, so the writer must stay where it is
    // until End has built the group.
    m_desc.resources.vertexStreams = &m_vertices.head;
}

void StateGroupWriter::SetConstantBuffer(u32 slot, ConstantBufferId id) {
    if (!tqVerifyMsg(slot < StateGroupResources::kCBuffers, "slot < 14")) return;
    m_desc.flags |= D::Resources;
    // The mask records which slots were set, apart from the id stored in them; slot 3 sets bit
    // 0x0008.
    m_desc.resources.cbufferMask |= u16(1u << slot);
    m_desc.resources.cbuffers[slot] = id.Value();
}

void StateGroupWriter::SetResourceList(u32 slot, ResourceListId id) {
    if (!tqVerifyMsg(slot < StateGroupResources::kResourceLists, "slot < 8")) return;
    m_desc.flags |= D::Resources;
    m_desc.resources.resourceListMask |= u8(1u << slot);
    m_desc.resources.resourceLists[slot] = id.Value();
}

// Closes what Begin opened. With m_gpu cleared, a second End without a new Begin fails the check
// and returns null.
StateGroup* StateGroupWriter::End() {
    if (!tqVerifyMsg(m_gpu, "m_gpu")) return nullptr;
    StateGroup* group = BuildStateGroup(m_alloc, m_desc);
    m_alloc = nullptr;
    m_gpu = nullptr;
    return group;
}

StateGroupRanges* CreateNullVerticesStateGroup(Scope* scope, GpuDevice& gpu) {
    const u32 format = gpu.FindStreamFormat(Fnv32a("null"));
    if (!format) return nullptr;
    StateGroupWriter writer;
    writer.Begin(gpu, scope);
    VertexStreamsDesc vertices;
    vertices.streamFormat = format;
    writer.SetVertices(vertices);
    RasterDesc raster;
    raster.cull = CullMode::None;
    writer.SetRaster(raster);
    // End must run before the writer goes out of scope, or its destructor asserts.
    StateGroup* group = writer.End();
    // With a scope the holder is allocated from it; without one it comes from AlignedMalloc and is
    // the caller's to free.
    auto* holder = static_cast<StateGroupRanges*>(scope ? scope->Alloc(sizeof(StateGroupRanges), 8, memory_tags::kGX)
                                                        : AlignedMalloc(sizeof(StateGroupRanges), 8, memory_tags::kGX));
    // Both entries hold the same pointer, so the group must not be released once per entry.
    holder->groups[0] = holder->groups[1] = group;
    holder->ranges[0] = {0, 1};
    holder->ranges[1] = {1, 2};
    return holder;
}

}  // namespace tavik::gx
