/*
 * Checks state groups and vertex bindings, then appends them to a blob image as u32 words and
 * packed records. The check functions report the first problem through an error string; the write
 * functions return nothing and repeat none of the tests, so a source has to pass its check before
 * it is written. A group is a run of words without element counts: its leading flags and its slot
 * masks tell a reader which words follow. The block table is linked by offsets instead.
 */
#include "contentpack/state_block_writer.h"

#include <algorithm>

#include "tavik/gx/state_group.h"

namespace tavik::content {

namespace {

bool FailStateBlock(std::string& error, const std::string& why) {
    error = why;
    return false;
}

bool Slots(const std::vector<SlotIndexSource>& list, u32 maxSlot, u64 count, const std::string& what,
           std::string& error) {
    u32 seen = 0;
    for (const SlotIndexSource& s : list) {
        // Must come before the shifts below: shifting a u32 by 32 or more is undefined.
        if (s.slot >= maxSlot)
            return FailStateBlock(error, what + ": slot " + std::to_string(s.slot) + " out of range");
        // Slots 0 and 3 make seen 9 (binary 1001); a second slot 3 meets bit 8 and fails.
        if (seen & (1u << s.slot))
            return FailStateBlock(error, what + ": slot " + std::to_string(s.slot) + " given twice");
        seen |= 1u << s.slot;
        // Indices are 0-based, so count itself is already out, and a count of 0 rejects any entry.
        // An empty list passes.
        if (s.index >= count)
            return FailStateBlock(error, what + ": index " + std::to_string(s.index) + " out of range");
    }
    return true;
}

void Word(BlobImage& img, u32 v) { img.Put32(img.Reserve(4), v); }

// The slot bits of a list, and its indices in ascending slot order.
u32 SlotMask(std::vector<SlotIndexSource> list, std::vector<u32>* indices) {
    // The list is a copy, so the caller's order stays. Slot 5 with index 2 and slot 1 with index 7
    // give mask 0x22 and indices 7, 2: the nth set bit owns the nth index. A repeated slot would
    // add an index without a bit and break that pairing.
    std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.slot < b.slot; });
    u32 mask = 0;
    for (const SlotIndexSource& s : list) {
        mask |= 1u << s.slot;
        indices->push_back(s.index);
    }
    return mask;
}

}  // namespace

bool CheckStateGroup(const StateGroupSource& g, const StateGroupBounds& bounds, const std::string& what,
                     std::string& error) {
    using R = gx::StateGroupResources;
    // Value 5 under mask 4 leaves 4 and fails. A non-zero value with mask 0 fails too, as
    // WriteStateGroup would drop it.
    if ((g.optionValue & g.optionMask) != g.optionValue)
        return FailStateBlock(error, what + ": option value outside its mask");
    // The binding is 1-based with 0 for none, so the count itself is still valid.
    if (g.vertexBinding > bounds.vertexBindings)
        return FailStateBlock(error, what + ": no vertex binding " + std::to_string(g.vertexBinding));
    return Slots(g.cbuffers, R::kCBuffers, bounds.cbuffers, what + ": constant buffer", error) &&
           Slots(g.resourceLists, R::kResourceLists, bounds.resourceLists, what + ": resource list", error) &&
           Slots(g.samplers, R::kSamplers, bounds.samplers, what + ": sampler", error);
}

bool CheckVertexBinding(const VertexBindingSource& v, u64 numBuffers, std::string& error) {
    const std::string what = "vertex binding " + v.streamFormat;
    // The name is hashed as a C string later, so a zero byte would cut it short unnoticed.
    if (v.streamFormat.empty() || v.streamFormat.size() > 255 || v.streamFormat.find('\0') != std::string::npos)
        return FailStateBlock(error, "vertex binding stream format: empty, longer than 255 bytes or with a zero byte");
    if (v.index32 > 1) return FailStateBlock(error, what + ": index32 is 0 or 1");
    // This limit also lets WriteStateBlockTable store the count in one byte.
    if (v.buffers.size() > gx::kMaxStreamBuffers) return FailStateBlock(error, what + ": more than 16 buffers");
    if (v.indexBuffer > numBuffers)
        return FailStateBlock(error, what + ": no index buffer " + std::to_string(v.indexBuffer));
    for (const StreamBufferSource& b : v.buffers)
        if (b.buffer == 0 || b.buffer > numBuffers)
            return FailStateBlock(error, what + ": no vertex buffer " + std::to_string(b.buffer));
    return true;
}

void WriteStateGroup(BlobImage& img, const StateGroupSource& g, u32 packHash, u32 techniqueReference) {
    std::vector<u32> cbuffers, resourceLists, samplers;
    const u32 cbufferMask = SlotMask(g.cbuffers, &cbuffers);
    const u32 resourceListMask = SlotMask(g.resourceLists, &resourceLists);
    const u32 samplerMask = SlotMask(g.samplers, &samplers);
    // Without any resource the whole part is left out, so an empty group is a single zero word.
    const bool resources = g.vertexBinding || cbufferMask || resourceListMask || samplerMask;
    using Flags = gx::StateGroupDescriptor;
    Word(img, (g.technique ? u32(Flags::Technique) : 0u) | (g.optionMask ? u32(Flags::ShaderOptions) : 0u) |
                  (resources ? u32(Flags::Resources) : 0u));
    if (g.technique) {
        Word(img, packHash);
        Word(img, techniqueReference);
    }
    // The mask decides, not the value: a zero value under a non-zero mask still has to be written.
    if (g.optionMask) {
        Word(img, g.optionValue);
        Word(img, g.optionMask);
    }
    if (!resources) return;
    // Once the part exists, its binding and all three masks are written even when zero. A
    // technique plus constant buffer slot 2 with index 6 gives flags, packHash,
    // techniqueReference, 0, 4, 6, 0, 0.
    Word(img, g.vertexBinding);
    Word(img, cbufferMask);
    for (u32 index : cbuffers) Word(img, index);
    Word(img, resourceListMask);
    for (u32 index : resourceLists) Word(img, index);
    Word(img, samplerMask);
    for (u32 index : samplers) Word(img, index);
}

void WriteStateBlockTable(BlobImage& img, u64 block, const std::vector<gx::SamplerDesc>& samplers,
                          const std::vector<VertexBindingSource>& bindings) {
    img.Align(4);
    const u64 table = img.Reserve(8);
    img.PutRelative(block, table);
    const u64 samplerList = img.List(table, samplers.size(), gx::kSerializedSamplerSize);
    for (u32 i = 0; i < samplers.size(); ++i)
        std::memcpy(img.bytes.data() + samplerList + 4 + u64(i) * gx::kSerializedSamplerSize, &samplers[i],
                    gx::kSerializedSamplerSize);
    const u64 bindingList = img.List(table + 4, bindings.size(), 4);
    for (u32 i = 0; i < bindings.size(); ++i) {
        const VertexBindingSource& v = bindings[i];
        const u32 n = u32(v.buffers.size());
        img.Align(4);
        // The record, then n u32 offsets, n u16 buffer indices and n u8 strides.
        const u64 at = img.Reserve(sizeof(internal::VertexBindingsDesc) + 7 * u64(n));
        // With three buffers the offsets start at byte 8, the indices at 20 and the strides at 26,
        // ending at 29; the Align above brings the next record back to a multiple of 4.
        img.Put32(at, Fnv32a(v.streamFormat.c_str()));
        img.Put16(at + 4, v.indexBuffer);
        img.bytes[at + 6] = u8(n);
        img.bytes[at + 7] = v.index32;
        for (u32 k = 0; k < n; ++k) {
            img.Put32(at + 8 + 4 * u64(k), v.buffers[k].offset);
            img.Put16(at + 8 + 4 * u64(n) + 2 * u64(k), v.buffers[k].buffer);
            img.bytes[at + 8 + 6 * u64(n) + k] = v.buffers[k].stride;
        }
        img.PutRelative(bindingList + 4 + 4 * u64(i), at);
    }
}

}  // namespace tavik::content
