// Serialized state groups: the checked block view and unpacking into a
// descriptor. Nothing in the blob is written.
#include <bit>
#include <cstring>

#include "tavik/core/log.h"
#include "tavik/gx/state_group.h"

namespace tavik::gx {

namespace {

// Indexed by the fault's numeric value, so the list macro must keep the order of the enum; the
// static_assert in SerializedStateFaultText checks the length but not the order.
constexpr const char* kFaultTexts[] = {
#define tqSERIALIZED_STATE_FAULT_TEXT(id, text) text,
    tqSERIALIZED_STATE_FAULTS(tqSERIALIZED_STATE_FAULT_TEXT)
#undef tqSERIALIZED_STATE_FAULT_TEXT
};

// Words have no tags and are found by counting, so a flag of unknown meaning would leave the
// position of everything after it unknown. Any bit above the low seven is therefore refused.
constexpr u32 kKnownFlags = 0x7F;
// Parts a descriptor has but the serialized form cannot carry: one word each.
constexpr u32 kUnsupportedFlags = StateGroupDescriptor::Blend | StateGroupDescriptor::DepthStencil |
                                  StateGroupDescriptor::Raster | StateGroupDescriptor::Scissor;

// The 7 bytes per buffer are three arrays in a row with elements of 4, 2 and 1 bytes. For 3
// buffers they take 21 bytes and start at 0, 12 and 18.
u32 BindingBytes(u32 numBuffers) { return sizeof(::tavik::internal::VertexBindingsDesc) + 7 * numBuffers; }

// A List<T> behind the ListOffset at field: its first element and count. A
// zero offset is the empty list.
bool ReadList(const BlobReader& r, u64 field, u64 elementSize, u64* first, u32* count) {
    *first = 0;
    *count = 0;
    if (!r.Fits(field, 4)) return false;
    // The list itself starts with its element count, and the elements follow 4 bytes later; an
    // empty list needs neither, so nothing more is checked.
    if (r.Word(field) == 0) return true;
    u64 list;
    if (!r.Offset(field, &list) || !r.Fits(list, 4)) return false;
    *count = r.Word(list);
    *first = list + 4;
    // Tests the whole array at once, which lets callers index below count without checking each
    // element.
    return r.FitsArray(*first, *count, elementSize);
}

// Reads words in order and stops at the first that lies outside the blob.
struct WordCursor {
    // Failure sticks: after the first word outside the blob, Next returns 0 and at stays on that
    // word. A run of reads can thus be tested once through ok, provided none of the values is
    // acted on before.
    const BlobReader& r;
    u64 at;
    bool ok = true;

    u32 Next() {
        if (!ok || !r.Fits(at, 4)) {
            ok = false;
            return 0;
        }
        const u32 w = r.Word(at);
        at += 4;
        return w;
    }
};

}  // namespace

const char* SerializedStateFaultText(SerializedStateFault fault) {
    static_assert(std::size(kFaultTexts) == u32(SerializedStateFault::EmptyResources) + 1);
    const u32 i = u32(fault);
    // The range check covers a value cast from outside the enum, which would otherwise index past
    // the table.
    return i < std::size(kFaultTexts) ? kFaultTexts[i] : "unknown fault";
}

// Returns false so that callers can report and leave in one statement. It does not close the
// block: after one damaged group the others can still be unpacked, and m_fault keeps the latest
// fault.
bool SerializedStateBlock::Fail(SerializedStateFault fault, u64 at) {
    m_fault = fault;
    tqLogError("Asset", "%s: damaged serialized state group (%s, byte %llu)\n", m_name, SerializedStateFaultText(fault),
               static_cast<unsigned long long>(at));
    return false;
}

// Checks the tables and each binding before the block counts as open. The blob is not copied, so
// it must outlive this object. Clearing m_open first keeps a failed reopening from leaving the
// previous state usable.
bool SerializedStateBlock::Open(const void* blob, u32 blobSize, u32 block, const char* name) {
    m_open = false;
    // A null blob gets size 0, so it fails the first range check as BlockOutside and is not read.
    m_blob = {static_cast<const u8*>(blob), blob ? blobSize : 0};
    m_name = name ? name : "<unnamed>";
    m_block = block;
    m_numSamplers = m_numBindings = 0;
    m_fault = SerializedStateFault::None;
    if (!m_blob.Fits(block, 4)) return Fail(SerializedStateFault::BlockOutside, block);
    u64 table;
    // The block's first word leads to a table of two 4-byte list offsets, samplers at byte 0 and
    // bindings at byte 4.
    if (!m_blob.Offset(block, &table) || !m_blob.Fits(table, 8)) return Fail(SerializedStateFault::TableOutside, block);
    if (!ReadList(m_blob, table, kSerializedSamplerSize, &m_samplers, &m_numSamplers))
        return Fail(SerializedStateFault::SamplersOutside, table);
    if (!ReadList(m_blob, table + 4, 4, &m_bindings, &m_numBindings)) {
        m_numSamplers = 0;
        return Fail(SerializedStateFault::BindingsOutside, table + 4);
    }
    for (u32 i = 0; i < m_numBindings; ++i) {
        u64 at;
        const SerializedStateFault fault = Binding(i, &at);
        if (fault != SerializedStateFault::None) {
            m_numSamplers = m_numBindings = 0;
            return Fail(fault, m_bindings + 4 * u64(i));
        }
    }
    m_open = true;
    return true;
}

// Locates binding i and checks its extent; i must be below m_numBindings, which is left to the
// caller.
SerializedStateFault SerializedStateBlock::Binding(u32 i, u64* at) const {
    const u64 field = m_bindings + 4 * u64(i);
    if (!m_blob.Offset(field, at) || !m_blob.Fits(*at, sizeof(::tavik::internal::VertexBindingsDesc)))
        return SerializedStateFault::BindingOutside;
    // The buffer count is at byte 6 of the fixed part, so that part must fit before it is read.
    // Only then is the full size known and tested.
    const u32 n = m_blob.data[*at + 6];
    if (n > kMaxStreamBuffers) return SerializedStateFault::TooManyBuffers;
    if (!m_blob.Fits(*at, BindingBytes(n))) return SerializedStateFault::BindingOutside;
    return SerializedStateFault::None;
}

// Gives false without touching out if the block is not open or the index is too large. Copying
// bytes spares the blob any alignment demand.
bool SerializedStateBlock::Sampler(u32 i, SamplerDesc* out) const {
    if (!m_open || i >= m_numSamplers) return false;
    std::memcpy(out, m_blob.data + m_samplers + u64(i) * kSerializedSamplerSize, kSerializedSamplerSize);
    return true;
}

// Returns the number of bytes the group took, or 0 on failure; success is at least 4 because of
// the flags word. groupOffset counts from the block's start. On failure out is reset, so no
// half-filled descriptor remains.
u32 SerializedStateGroup::UnpackToDescriptor(u32 groupOffset, StateGroupDescriptor& out, ArrayView<const u32> cbuffers,
                                             ArrayView<const ResourceListId> resourceLists,
                                             ArrayView<const BufferId> buffers, SerializedStateBlock& block,
                                             GpuDevice& gpu) {
    using D = StateGroupDescriptor;
    using F = SerializedStateFault;
    out = D();
    if (!block.m_open) return block.Fail(F::NotOpen, groupOffset), 0u;
    const BlobReader& r = block.m_blob;
    const u64 start = block.m_block + groupOffset;
    WordCursor words{r, start};
    // Reports the cursor's position: the word that did not fit, or the byte after the last word
    // read when a value was refused.
    auto fail = [&](F fault) {
        out = D();
        block.Fail(fault, words.at);
        return 0u;
    };

    const u32 flags = words.Next();
    if (!words.ok) return fail(F::GroupOutside);
    if (flags & ~kKnownFlags) return fail(F::UnknownFlags);

    if (flags & D::Technique) {
        const u32 packHash = words.Next();
        const u32 reference = words.Next();
        if (!words.ok) return fail(F::GroupOutside);
        const ShaderTechniqueId technique = gpu.GetTechnqiue(packHash, reference);
        if (!technique.IsValid()) return fail(F::UnknownTechnique);
        out.technique = technique.Value();
        // The output flags are gathered part by part and not copied from the blob, so skipped
        // parts are not announced to BuildStateGroup.
        out.flags |= D::Technique;
    }
    if (flags & kUnsupportedFlags) {
        tqLogError("Asset",
                   "%s: serialized state group with blend, depth-stencil, raster or scissor words (flags %#x); "
                   "they are skipped\n",
                   block.m_name, flags);
        // Shifting from Blend to Scissor relies on these flags being neighbouring bits in the
        // order of their words. The words must be consumed, or the options would be read from the
        // wrong place.
        for (u32 bit = D::Blend; bit <= D::Scissor; bit <<= 1)
            if (flags & bit) words.Next();
    }
    // BuildStateGroup asserts that the value stays within its mask; value 0b111 with mask 0b101 is
    // cut to 0b101.
    if (flags & D::ShaderOptions) {
        out.optionValue = words.Next();
        out.optionMask = words.Next();
        out.flags |= D::ShaderOptions;
        // Bits outside the mask cannot be told apart from unset ones.
        out.optionValue &= out.optionMask;
    }
    if (!words.ok) return fail(F::GroupOutside);

    if (flags & D::Resources) {
        StateGroupResources& res = out.resources;
        const u32 binding = words.Next();
        const u32 cbufferWord = words.Next();
        if (!words.ok) return fail(F::GroupOutside);
        // Bindings are numbered from 1, with 0 for none, so m_numBindings itself is still valid.
        if (binding > block.m_numBindings) return fail(F::BindingIndex);
        // Only the low 16 bits are the mask; a bit beyond the last slot is refused, as its index
        // word would not be consumed.
        if ((cbufferWord & 0xFFFF) >> StateGroupResources::kCBuffers) return fail(F::CBufferSlots);
        res.cbufferMask = u16(cbufferWord);
        for (u32 slot = 0; slot < StateGroupResources::kCBuffers; ++slot) {
            if (!(res.cbufferMask & (1u << slot))) continue;
            const u32 index = words.Next();
            if (!words.ok) return fail(F::GroupOutside);
            // The blob stores an index into the caller's table, not an id. The size test comes
            // first so that the second test reads a valid entry, and ids above 0xFFFF do not fit
            // the slot.
            if (index >= cbuffers.Size() || cbuffers.Data()[index] > 0xFFFF) return fail(F::CBufferIndex);
            res.cbuffers[slot] = u16(cbuffers.Data()[index]);
        }
        const u32 resListMask = words.Next();
        if (!words.ok) return fail(F::GroupOutside);
        if (resListMask >> StateGroupResources::kResourceLists) return fail(F::ResListSlots);
        res.resourceListMask = u8(resListMask);
        for (u32 slot = 0; slot < StateGroupResources::kResourceLists; ++slot) {
            if (!(res.resourceListMask & (1u << slot))) continue;
            const u32 index = words.Next();
            if (!words.ok) return fail(F::GroupOutside);
            if (index >= resourceLists.Size()) return fail(F::ResListIndex);
            res.resourceLists[slot] = resourceLists.Data()[index].Value();
        }
        const u32 samplerMask = words.Next();
        if (!words.ok) return fail(F::GroupOutside);
        if (samplerMask >> StateGroupResources::kSamplers) return fail(F::SamplerSlots);
        res.samplerMask = u8(samplerMask);
        // Indices are kept aside here and turned into ids at the very end, so a group that fails a
        // later check makes no sampler request.
        u32 samplerIndex[StateGroupResources::kSamplers] = {};
        for (u32 slot = 0; slot < StateGroupResources::kSamplers; ++slot) {
            if (!(res.samplerMask & (1u << slot))) continue;
            samplerIndex[slot] = words.Next();
            if (!words.ok) return fail(F::GroupOutside);
            if (samplerIndex[slot] >= block.m_numSamplers) return fail(F::SamplerIndex);
        }
        if (!binding && !res.cbufferMask && !res.resourceListMask && !res.samplerMask) return fail(F::EmptyResources);

        if (binding) {
            // Checked again: the blob's owner may have rewritten it since Open.
            u64 at = 0;
            const F fault = block.Binding(binding - 1, &at);
            if (fault != F::None) return fail(fault);
            ::tavik::internal::VertexBindingsDesc desc;
            std::memcpy(&desc, r.data + at, sizeof(desc));
            const u32 n = desc.numBuffers;
            const u8* arrays = r.data + at + sizeof(desc);
            // The record is built in storage owned by the block, because the blob is not written
            // and the ids must be translated.
            VertexStreamsRecord& head = block.m_vertices.head;
            head = {0, 0, u8(n), u8(desc.index32 ? 1 : 0)};
            if (desc.indexBuffer) {
                // Buffer numbers start at 1: with 5 buffers, 1 to 5 map to entries 0 to 4, and 0
                // means no index buffer.
                if (desc.indexBuffer > buffers.Size()) return fail(F::BufferIndex);
                head.indexBuffer = buffers.Data()[desc.indexBuffer - 1].Value();
            }
            // Of the three arrays only the 2-byte one is translated from buffer numbers to ids;
            // the others are copied as they are. With n = 2 the ids occupy bytes 8 to 11 and the
            // last array bytes 12 and 13.
            u8* ids = block.m_vertices.arrays + 4 * n;
            for (u32 i = 0; i < n; ++i) {
                const u16 index = LoadUnaligned<u16>(arrays + 4 * n + 2 * i);
                // Unlike the index buffer, a stream may not be missing, so 0 is a fault here.
                if (index == 0 || index > buffers.Size()) return fail(F::BufferIndex);
                StoreUnaligned(ids + 2 * i, buffers.Data()[index - 1].Value());
            }
            std::memcpy(block.m_vertices.arrays, arrays, 4 * n);
            std::memcpy(block.m_vertices.arrays + 6 * n, arrays + 6 * n, n);
            head.streamFormat = gpu.FindStreamFormat(desc.streamFormatName);
            if (!head.streamFormat) return fail(F::UnknownStreamFormat);
            // Points into the block, so the next group with a binding unpacked through the same
            // block overwrites it. Build the state group, which copies the record, before that.
            res.vertexStreams = &head;
        }
        for (u32 slot = 0; slot < StateGroupResources::kSamplers; ++slot) {
            if (!(res.samplerMask & (1u << slot))) continue;
            SamplerDesc sampler;
            // The result needs no test: the block is open and the index was compared with
            // m_numSamplers above.
            block.Sampler(samplerIndex[slot], &sampler);
            res.samplers[slot] = StateDb::GetSamplerId(gpu, sampler);
        }
        out.flags |= D::Resources;
    }
    // The cursor has passed each word exactly once, so a group with only a technique and options
    // yields 4 * (1 + 2 + 2) = 20.
    return u32(words.at - start);
}

}  // namespace tavik::gx
