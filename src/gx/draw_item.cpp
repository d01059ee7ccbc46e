// Draw items: the packed layout and the writer that compiles items.
#include "tavik/gx/draw_item.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "gx/gpu_device_d11.h"
#include "tavik/core/heap.h"
#include "tavik/core/log.h"
#include "tavik/core/memory_tags.h"

namespace tavik::gx {

namespace {

// The largest value for the low 24 bits of a packed argument word. The top 8 bits of the same word
// hold the topology or the stencil reference.
constexpr u32 kMax24 = 0xFFFFFF;
// The value of m_pass outside a pass. InPass tests for it, and a compile outside a pass is refused
// on that ground.
constexpr u32 kDrawNoPass = u32(-1);
constexpr const char* kNoProgram =
    "Unable to find compatible shader program! There was no shader set in the state-group stack, or an "
    "invalid/missing pass was specified.";

// 0 stays 0, 1 to 16 give 16, and 17 gives 32. An empty id array therefore adds nothing to the
// slack computation.
constexpr u32 RoundUp16(u32 n) { return (n + 15) & ~15u; }

}  // namespace

// The ids lie behind the table as one run of u16: samplers, resource lists, constant buffers,
// without gaps. With 2 samplers and 1 list, the lists start at id 2 and the constant buffers at id
// 3. The counts come from the header, so it has to be the one the table was built with. Each out
// pointer may be null; the result is the size of the whole table.
u32 ResourceTable::GetOptionalMembers_(DrawStateIndex header, const u16** samplers, const u16** resLists,
                                       const u16** cbuffers) const {
    const u32 ns = header.NumSamplers(), nr = header.NumResLists(), nc = header.NumCBuffers();
    tqAssertMsg(u32(std::popcount(u32(samplerMask))) == ns, "CountBitsSet(samplerMask) == numSamplers");
    tqAssertMsg(u32(std::popcount(u32(resourceListMask))) == nr, "CountBitsSet(resourceListMask) == numResLists");
    tqAssertMsg(u32(std::popcount(u32(cbufferMask))) == nc, "CountBitsSet(cbufferMask) == numCBuffers");
    const u16* ids = reinterpret_cast<const u16*>(this + 1);
    if (samplers) *samplers = ids;
    if (resLists) *resLists = ids + ns;
    if (cbuffers) *cbuffers = ids + ns + nr;
    return Size(ns, nr, nc);
}

// Forwards to the const overload so that the layout is worked out in one place. Casting the
// constness back off is fine because this table is not const.
u32 ResourceTable::GetOptionalMembers_(DrawStateIndex header, u16** samplers, u16** resLists, u16** cbuffers) {
    return static_cast<const ResourceTable*>(this)->GetOptionalMembers_(header, const_cast<const u16**>(samplers),
                                                                        const_cast<const u16**>(resLists),
                                                                        const_cast<const u16**>(cbuffers));
}

namespace internal {

// Packs four values into two words, the 24-bit one low and the 8-bit one on top. A count of 36
// with native topology 4 gives 0x04000024. A value too wide for its field would spill into its
// neighbour, so all four are checked before either word is written.
bool DrawLinear::Init(u32 count, u32 vbOffset, u32 topology, u32 stencilRef) {
    if (!tqVerifyMsg((count & kMax24) == count, "(count & 0xFFffFF) == count") ||
        !tqVerifyMsg((vbOffset & kMax24) == vbOffset, "(vbOffset & 0xFFffFF) == vbOffset") ||
        !tqVerifyMsg((topology & 0xFF) == topology, "(primitive & 0xFF) == primitive") ||
        !tqVerifyMsg((stencilRef & 0xFF) == stencilRef, "(stencilRef & 0xFF) == stencilRef"))
        return false;
    countTopology = count | topology << 24;
    offsetStencil = vbOffset | stencilRef << 24;
    return true;
}

// The first index is not packed with anything, so it needs no range check. The other values go
// through the same checks as a linear draw.
bool DrawIndexed::Init(u32 count, u32 vbOffset, u32 firstIndex, u32 topology, u32 stencilRef) {
    if (!linear.Init(count, vbOffset, topology, stencilRef)) return false;
    ibOffset = firstIndex;
    return true;
}

// The type picks one of five entries in a group, and the two flags pick the group. Type 3 with
// instancing and a stencil reference gives 3 + 5 + 10 = 18. Types have to stay below 5: only then
// are the groups disjoint and does index % 5 give the type back, which DrawItem::Size depends on.
u32 GetDrawJumpTableIndex(u32 type, bool instanced, bool useStencilRef) {
    const u32 index = type + (instanced ? 5 : 0) + (useStencilRef ? 10 : 0);
    tqAssertMsg((index & DrawStateIndex::kDrawFunctionMask) == index,
                "(drawFunction&drawFunction_mask) == drawFunction");
    return index;
}

// The result goes into the top byte of the packed count word. 0 stands for an unsupported
// primitive, and CompileDrawItem refuses the draw when it sees it.
u32 ToNativePrimitive(u32 primitive) {
    switch (primitive) {
        case Primitive::TriangleList:
            return 4;
        case Primitive::TriangleStrip:
            return 5;
        case Primitive::LineList:
            return 2;
        case Primitive::PointList:
            return 1;
        default:
            tqAssertMsg(false, "false");
            return 0;
    }
}

// Each id array is taken to be read in 16-byte steps from its own start, so the last step can run
// past the table. The draw arguments behind the table absorb argSize bytes of that, and the rest
// must be allocated as slack. One id of each kind makes 6 bytes; the furthest read ends at 4 + 16
// = 20, which is 14 beyond. With 8 bytes of arguments, 6 bytes of slack remain.
u32 ResourceTableSlack(u32 numSamplers, u32 numResLists, u32 numCBuffers, u32 argSize) {
    const u32 bs = 2 * numSamplers, br = 2 * numResLists, bc = 2 * numCBuffers;
    const u32 furthest = std::max({RoundUp16(bs), bs + RoundUp16(br), bs + br + RoundUp16(bc)});
    const u32 beyond = furthest - (bs + br + bc);
    return beyond > argSize ? beyond - argSize : 0;
}

}  // namespace internal

u32 PrimCountToIndexCount(u32 primitive, u32 count) {
    // Computed in 64 bits because the product can exceed 32. 0x55555556 triangles need 0x100000002
    // indices, which would wrap to a harmless looking 2; clamped to 0xFFFFFFFF, the count fails
    // the check in DrawLinear::Init instead.
    u64 n;
    switch (primitive) {
        case Primitive::TriangleList:
            n = u64(count) * 3;
            break;
        case Primitive::TriangleStrip:
            n = u64(count) + 2;
            break;
        case Primitive::LineList:
            n = u64(count) * 2;
            break;
        case Primitive::PointList:
            n = count;
            break;
        default:
            tqAssertMsg(false, "false");
            return 0;
    }
    // Too many for a draw either way: the 24-bit check refuses it.
    return u32(std::min<u64>(n, 0xFFFFFFFFu));
}

// Works out again from the header what CompileDrawItem added up, so the two sums have to change
// together. The slack behind the item is not included: a copy of Size() bytes lacks the zeros that
// 16-byte loads may reach. The modulo drops the instancing and stencil parts of the draw function.
u32 DrawItem::Size() const {
    const bool indexed = header.DrawFunction() % 5 == DrawType::Indexed;
    return u32(sizeof(DrawItem)) + ScissorSize() + u32(sizeof(void*)) + ResourceTableSize() + (indexed ? 12 : 8);
}

namespace internal {

// Fills the id arrays of a table from a merged table, by mask bit from the
// lowest slot.
void FillResourceTable(ResourceTable& table, DrawStateIndex header, const StateGroupResources& r) {
    // The masks have to be stored before GetOptionalMembers_ runs, since it compares them with the
    // header's counts.
    table.cbufferMask = r.cbufferMask;
    table.resourceListMask = r.resourceListMask;
    table.samplerMask = r.samplerMask;
    u16 *samplers = nullptr, *resLists = nullptr, *cbuffers = nullptr;
    table.GetOptionalMembers_(header, &samplers, &resLists, &cbuffers);
    u32 i = 0;
    // m &= m - 1 clears the lowest set bit. With mask 0b10100 the ids of slots 2 and 4 land at
    // positions 0 and 1, so a reader needs the mask to get from a position back to its slot.
    for (u32 m = r.samplerMask; m; m &= m - 1) samplers[i++] = r.samplers[std::countr_zero(m)];
    i = 0;
    for (u32 m = r.resourceListMask; m; m &= m - 1) resLists[i++] = r.resourceLists[std::countr_zero(m)];
    i = 0;
    for (u32 m = r.cbufferMask; m; m &= m - 1) cbuffers[i++] = r.cbuffers[std::countr_zero(m)];
}

// Whether the header's counts match the table's masks, every slot within
// its array: otherwise filling would run past the item.
bool CountsMatch(DrawStateIndex header, const StateGroupResources& r) {
    // Constant buffers get a second test: a mask bit at or above kCBuffers would make the fill
    // read past the end of r.cbuffers.
    return tqVerifyMsg(u32(std::popcount(u32(r.samplerMask))) == header.NumSamplers(), "i < numSamplers && slot < 8") &&
           tqVerifyMsg(u32(std::popcount(u32(r.resourceListMask))) == header.NumResLists(),
                       "i < numResLists && slot < 8") &&
           tqVerifyMsg(u32(std::popcount(u32(r.cbufferMask))) == header.NumCBuffers() &&
                           (r.cbufferMask >> StateGroupResources::kCBuffers) == 0,
                       "i < numCBuffers && slot < 14");
}

// An item of size bytes with slack zeros behind it, 8-aligned, from scope
// or the heap. The slack is part of the allocation either way, so 16-byte
// loads over the ids never leave it.
void* AllocateItem(Scope* scope, u32 size, u32 slack) {
    void* p =
        scope ? scope->Alloc(size + slack, 8, memory_tags::kGX) : AlignedMalloc(size + slack, 8, memory_tags::kGX);
    // Only the slack is cleared. The first size bytes are left for the caller to write.
    if (p) std::memset(static_cast<u8*>(p) + size, 0, slack);
    return p;
}

}  // namespace internal

DrawItemWriter::~DrawItemWriter() = default;

// A set m_gpu marks the writer as begun, and End clears it again. With a scope, items and
// input-assembler records both live in that scope. Without one they come from the heap, and End
// hands the records over in a chain.
void DrawItemWriter::Begin(GpuDevice& gpu, Scope* scope) {
    if (!tqVerifyMsg(m_gpu == nullptr, "m_gpu == 0")) return;
    m_gpu = &gpu;
    m_alloc = scope;
    m_shared = nullptr;
    m_pass = kDrawNoPass;
    m_format = {0, RenderPass::kNoDepthFormat, {}};
    m_passCompute = m_passDraw = nullptr;
    m_pool.Reset(nullptr, scope);
}

// For heap items that build on an earlier chain: the pool starts out filled with the chain's
// records, so matching bindings reuse them. The begun check is repeated here because a refusal in
// the inner Begin would not stop the two assignments after it.
void DrawItemWriter::Begin(GpuDevice& gpu, DrawItemSharedResources* chain) {
    if (!tqVerifyMsg(m_gpu == nullptr, "m_gpu == 0")) return;
    Begin(gpu, static_cast<Scope*>(nullptr));
    // Set after the inner Begin, which resets m_shared to null.
    m_shared = chain;
    m_pool.Reset(chain);
}

void DrawItemWriter::BeginPass(const RenderPass& pass) {
    if (!tqVerifyMsg(m_gpu != nullptr, "m_gpu")) return;
    m_pass = pass.shaderPassIdx;
    // A pass without a state of its own takes the device's default. The compute and draw groups
    // found here are hashed together with the pass index and format, and the two keys are stamped
    // on each item compiled in the pass.
    const PassState* ps = pass.passState ? pass.passState : static_cast<GpuDeviceD11&>(*m_gpu).m_defaultPassState;
    m_passCompute = ps ? ps->compute : nullptr;
    m_passDraw = ps ? ps->draw : nullptr;
    m_format = pass.format;
    HashPassState(&m_passFormatKey, &m_passStateKey, m_passCompute, m_passDraw, m_pass, m_format, false);
}

bool DrawItemWriter::InPass() const { return m_gpu && m_pass != kDrawNoPass && FormatValid(m_format); }

void DrawItemWriter::PreFlattenStates(FlattenedDrawState& out, u32 count, const StateGroup* const* groups) {
    // Reset before the check, so a refused call leaves a default state behind and not the result
    // of an earlier flatten.
    out = FlattenedDrawState();
    if (!tqVerifyMsg(InPass(), "m_gpu && m_pass != (u32)-1 && Format().Valid()")) return;
    MergeStates(*m_gpu, m_pass, count, groups, m_passDraw, nullptr, out);
    tqAssertMsg(out.header.Blend() && out.header.Raster() && out.header.DepthStencil(),
                "output.header.Blend() && output.header.Raster() && output.header.DepthStencil()");
}

// Checks the draw first, then fetches the input-assembler record, and allocates the item last. The
// item is written front to back: DrawItem, optional 8-byte scissor, record pointer, resource
// table, arguments. Null means that the draw was refused or memory ran out. A record created
// before a failed item allocation stays in the pool for later draws.
DrawItem* DrawItemWriter::CompileDrawItem(const char* name, const DrawDesc& desc, const FlattenedDrawState& s,
                                          u32** offsets, u16** streams, void** indexOffset, void** drawArgs) {
    if (s.header.Programs() == 0) {
        tqLogWarn("DrawItemWriter", "%s", kNoProgram);
        return nullptr;
    }
    if (!tqVerifyMsg(InPass(), "m_gpu && m_pass != (u32)-1 && Format().Valid()")) return nullptr;
    // One flattened state can serve several draws, so bits that depend on the draw are cleared
    // here and set again from desc below. They are set by OR, and leftovers would mix two draw
    // functions.
    DrawStateIndex header{s.header.header &
                          ~(u64(DrawStateIndex::kDrawFunctionMask) | 0x60 | DrawStateIndex::kStencilRefBit)};
    // The size and the write position below follow the pointer, while readers of the item have
    // only the header. The two must agree or everything behind the scissor would be misread.
    if (!tqVerifyMsg(!!s.scissor == header.HasScissor(), "!!s.scissor == s.header.HasScissor()")) return nullptr;
    if (!tqVerifyMsg(desc.type < 5, "type < 5")) return nullptr;
    // Only linear and indexed draws have an argument format.
    if (!tqVerifyMsg(desc.type == DrawType::Linear || desc.type == DrawType::Indexed, "false && \"todo\"")) {
        return nullptr;
    }
    if (!internal::CountsMatch(header, s.resources)) return nullptr;

    const u32 topology = internal::ToNativePrimitive(desc.primitive);
    if (!topology) return nullptr;
    tqAssertMsg(desc.stencilRef == 0 || desc.useStencilRef == 1, "drawDesc.stencilRef==0 || drawDesc.useStencilRef==1");
    const bool useStencilRef = desc.useStencilRef != 0;
    const u32 stencilRef = useStencilRef ? desc.stencilRef : 0;
    const u32 count = PrimCountToIndexCount(desc.primitive, u32(desc.count));
    // Both draw types are checked through the indexed form. A linear draw later stores just its
    // linear part, 8 bytes instead of 12.
    internal::DrawIndexed args;
    if (!args.Init(count, u32(desc.vbOffset), desc.ibOffset, topology, stencilRef)) return nullptr;
    const u32 argSize = desc.type == DrawType::Indexed ? 12 : 8;

    InputAssemblerRecord* record =
        m_pool.Get(*m_gpu, m_alloc, s.resources.vertexStreams, s.resources.instanceStreams, s.vertexFormatName,
                   ShaderProgramsId(u16(s.header.Programs())), offsets, streams);
    if (!record) return nullptr;

    const u32 ns = header.NumSamplers(), nr = header.NumResLists(), nc = header.NumCBuffers();
    const u32 scissorSize = s.scissor ? 8 : 0;
    const u32 tableSize = ResourceTable::Size(ns, nr, nc);
    // Must add up exactly the parts written below. The slack is passed separately so that the
    // cleared bytes start right behind the arguments.
    const u32 size = u32(sizeof(DrawItem)) + scissorSize + u32(sizeof(void*)) + tableSize + argSize;
    auto* item = static_cast<DrawItem*>(
        internal::AllocateItem(m_alloc, size, internal::ResourceTableSlack(ns, nr, nc, argSize)));
    if (!item) return nullptr;

    header.header |= internal::GetDrawJumpTableIndex(desc.type, s.resources.instanceStreams != nullptr, useStencilRef);
    if (useStencilRef) header.header |= DrawStateIndex::kStencilRefBit;
    item->header = header;
    item->name = name ? name : "?";
    item->passStateKey = m_passStateKey;
    item->passFormatKey = m_passFormatKey;
    u8* at = reinterpret_cast<u8*>(item + 1);
    if (s.scissor) {
        tqAssertMsg(s.scissor->r >= s.scissor->l && s.scissor->b >= s.scissor->t,
                    "s.scissor->r >= s.scissor->l && s.scissor->b >= s.scissor->t");
        std::memcpy(at, s.scissor, 8);
        at += 8;
    }
    std::memcpy(at, &record, sizeof record);
    at += sizeof record;
    auto* table = reinterpret_cast<ResourceTable*>(at);
    internal::FillResourceTable(*table, header, s.resources);
    at += tableSize;
    if (desc.type == DrawType::Indexed) {
        args.Store(at);
        // Points into the finished item, so the caller can change the first index later without
        // compiling again. Linear draws leave indexOffset and drawArgs untouched.
        if (indexOffset) *indexOffset = at + offsetof(internal::DrawIndexed, ibOffset);
        if (drawArgs) *drawArgs = at;
    } else {
        args.linear.Store(at);
    }
    return item;
}

DrawItem* DrawItemWriter::Add(const char* name, const DrawDesc& desc, u32 count, const StateGroup* const* groups,
                              const DrawItemOutputs& outputs) {
    FlattenedDrawState state;
    PreFlattenStates(state, count, groups);
    return CompileDrawItem(name, desc, state, outputs.offsets, outputs.streams, outputs.indexOffset, outputs.drawArgs);
}

// The format, states and keys of the pass stay behind, but InPass is false from here on. Another
// BeginPass may follow before End.
void DrawItemWriter::EndPass() { m_pass = kDrawNoPass; }

// Moves records the pool still owns into a new block at the head of the chain. Scope items yield
// null, because their records belong to the scope. If no new record was made, the existing chain
// comes back unchanged, which may itself be null.
DrawItemSharedResources* DrawItemWriter::CompileSharedResources() {
    if (m_alloc) return nullptr;
    const u32 count = m_pool.CountOwned();
    if (count == 0) return m_shared;
    auto* block = static_cast<DrawItemSharedResources*>(
        AlignedMalloc(DrawItemSharedResources::AllocSize(count), 8, memory_tags::kGX));
    block->next = m_shared;
    block->count = count;
    block->reserved = 0;
    u32 i = 0;
    m_pool.ForEach([&](const InputAssemblerPoolKey& key, const InputAssemblerPool::Item& item) {
        // A shared record is already listed in an earlier block. Listing it again would free it
        // twice in ReleaseDrawItemSharedResources.
        if (item.shared) return;
        if (!tqVerifyMsg(i < count, "i < count")) return;
        block->Records()[i] = item.record;
        std::memcpy(&block->Keys()[i], &key, sizeof key);
        ++i;
    });
    tqAssertMsg(i == count, "i == count");
    // Only entries that were written may count, since releasing the block frees each counted
    // record pointer.
    block->count = i;
    // The block owns them now: a second call must not hand them out again.
    m_pool.MarkShared();
    m_shared = block;
    return block;
}

DrawItemSharedResources* DrawItemWriter::End() {
    tqAssertMsg(m_pass == kDrawNoPass, "m_pass == (u32)-1");
    m_pass = kDrawNoPass;
    // Has to run before m_alloc is cleared, because that member decides whether there are heap
    // records to hand over. The result includes the chain given to Begin, so the caller releases
    // the new head and not the old one as well.
    DrawItemSharedResources* chain = CompileSharedResources();
    m_alloc = nullptr;
    tqAssertMsg(m_gpu != nullptr, "m_gpu");
    m_gpu = nullptr;
    m_shared = nullptr;
    return chain;
}

}  // namespace tavik::gx
