// State groups: the block layout, building from a descriptor, copies, and
// merging a list of groups into one.
#include "tavik/gx/state_group.h"

#include <bit>
#include <cstring>

#include "tavik/core/heap.h"
#include "tavik/core/log.h"
#include "tavik/core/memory_tags.h"

namespace tavik::gx {

namespace H = StateGroupHeader;

namespace {

// Where the parts of a group lie.
struct Layout {
    // A part the group lacks keeps its null pointer, which is how the getters tell absent from
    // present. The three id pointers differ: they are set whenever the group has resources, even
    // at a count of zero, so the masks must be consulted before reading through them.
    const u8* scissor = nullptr;
    const u8* options = nullptr;
    const u8* resources = nullptr;  // the masks word
    const u8* vertex = nullptr;
    const u8* instance = nullptr;
    const u8* samplers = nullptr;
    const u8* resLists = nullptr;
    const u8* cbuffers = nullptr;
    const u8* end = nullptr;
};

// Nothing in a group records where its parts start, so this walk defines the format: 8 header
// bytes, scissor, options, masks word, vertex record, instance record, then sampler, resource list
// and constant buffer ids. BuildStateGroup writes in the same order, and the two must change
// together. With options, 2 samplers, 1 resource list and 3 constant buffers, end lies at 8 + 8 +
// 4 + 2 * 6 = 32.
Layout Locate(const StateGroup& g) {
    Layout l;
    const u8* p = reinterpret_cast<const u8*>(&g) + 8;
    if (g.header & H::Scissor) {
        l.scissor = p;
        p += 8;
    }
    if (g.header & H::Options) {
        l.options = p;
        p += 8;
    }
    if (g.HasResources()) {
        l.resources = p;
        p += 4;
        if (g.header & H::VertexStreams) {
            l.vertex = p;
            // The step comes from the count inside the record, not from the header, so a wrong
            // numBuffers would shift every part behind it.
            p += VertexStreamsSize(reinterpret_cast<const VertexStreamsRecord*>(p)->numBuffers);
        }
        if (g.header & H::InstanceStreams) {
            l.instance = p;
            p += InstanceStreamsSize(reinterpret_cast<const InstanceStreamsRecord*>(p)->numBuffers);
        }
        l.samplers = p;
        p += 2 * g.NumSamplers();
        l.resLists = p;
        p += 2 * g.NumResLists();
        l.cbuffers = p;
        p += 2 * g.NumCBuffers();
    }
    l.end = p;
    return l;
}

// A stream record's bytes: the fixed part, then 7 bytes per buffer. The
// group's room may be larger; the rest is zeroed, never read from the source.
u32 StreamBytes(u32 fixed, u32 numBuffers) { return fixed + 7 * numBuffers; }

// room must be at least StreamBytes(fixed, numBuffers), or the copy runs into the next part. The
// result points past the room, so a caller finds the record again by subtracting that room.
u8* CopyStreams(u8* p, const void* source, u32 fixed, u32 numBuffers, u32 room) {
    std::memset(p, 0, room);
    std::memcpy(p, source, StreamBytes(fixed, numBuffers));
    return p + room;
}

// Packs the ids of the set slots without gaps and returns the end: mask 0b1010 puts slot 1 at p,
// slot 3 at p + 2 and returns p + 4. Mask bits at or above slots write nothing, so a count taken
// from the mask must exclude them.
u8* PutIds(u8* p, u32 mask, const u16* bySlot, u32 slots) {
    for (u32 slot = 0; slot < slots; ++slot)
        if (mask & (1u << slot)) {
            std::memcpy(p, &bySlot[slot], 2);
            p += 2;
        }
    return p;
}

// Inverse of PutIds. Entries of unbound slots are left as they were, so the caller clears the
// array beforehand.
void GetIds(const u8* p, u32 mask, u16* bySlot, u32 slots) {
    for (u32 slot = 0; slot < slots; ++slot)
        if (mask & (1u << slot)) {
            std::memcpy(&bySlot[slot], p, 2);
            p += 2;
        }
}

// With a scope, the memory comes from that scope; with null it is a heap block that no scope
// tracks, so releasing it falls to whoever receives the group.
void* Allocate(Scope* scope, u32 size) {
    if (scope) return scope->Alloc(size, 8, memory_tags::kGX);
    return AlignedMalloc(size, 16, memory_tags::kGX);
}

// A field of the header; an id wider than the field is reported and left out,
// so it cannot spill into the neighbouring fields.
u64 Field(u32 value, u32 mask, u32 shift, const char* text) {
    // Dropping the whole value avoids selecting an unrelated state: against a mask of 0xF, 0x12
    // yields 0 and not its low digit 2.
    if (!tqVerifyMsg((value & mask) == value, text)) return 0;
    // Widened before the shift, because a 32-bit shift would lose the bits of a field placed in
    // the header's upper half.
    return u64(value) << shift;
}

}  // namespace

// Derived by walking the parts on each call, so it is right only while the header counts and the
// stream records' own counts describe the block.
u32 StateGroup::Size() const { return u32(Locate(*this).end - reinterpret_cast<const u8*>(this)); }

// A byte copy is enough because the parts are found by offset from the group itself and resources
// are held as ids. The copy therefore stays valid when the source block goes away.
StateGroup* StateGroup::Clone(Scope* scope) const {
    const u32 size = Size();
    void* block = Allocate(scope, size);
    std::memcpy(block, this, size);
    return static_cast<StateGroup*>(block);
}

// The result points into the group and lives no longer than it; null means the group sets no
// scissor.
const StateGroupScissor* StateGroup::GetScissor() const {
    return reinterpret_cast<const StateGroupScissor*>(Locate(*this).scissor);
}

// On false both outputs are left untouched, so callers that use them regardless must initialise
// them.
bool StateGroup::GetOptions(u32* value, u32* mask) const {
    const u8* p = Locate(*this).options;
    if (!p) return false;
    std::memcpy(value, p, 4);
    std::memcpy(mask, p + 4, 4);
    return true;
}

// Expands the dense ids into arrays indexed by slot. The stream pointers in the result still point
// into this group, so the result must not outlive it. A group without resources gives the empty
// default.
void StateGroup::GetResources(StateGroupResources* out) const {
    *out = StateGroupResources();
    const Layout l = Locate(*this);
    if (!l.resources) return;
    // The masks word holds the constant buffer mask in bytes 0 and 1, the resource list mask in
    // byte 2 and the sampler mask in byte 3.
    std::memcpy(&out->cbufferMask, l.resources, 2);
    out->resourceListMask = l.resources[2];
    out->samplerMask = l.resources[3];
    out->vertexStreams = reinterpret_cast<const VertexStreamsRecord*>(l.vertex);
    out->instanceStreams = reinterpret_cast<const InstanceStreamsRecord*>(l.instance);
    // Locate placed the id runs by the header counts while GetIds steps by the masks; the two
    // agree because BuildStateGroup derives the counts from the same masks.
    GetIds(l.samplers, out->samplerMask, out->samplers, StateGroupResources::kSamplers);
    GetIds(l.resLists, out->resourceListMask, out->resourceLists, StateGroupResources::kResourceLists);
    GetIds(l.cbuffers, out->cbufferMask, out->cbuffers, StateGroupResources::kCBuffers);
}

// Works in two passes, first adding up the size and then writing the parts, and both must take the
// same decisions or the writes leave the block. Descriptor values whose flag is clear are ignored;
// with no flags at all the group is just its 8-byte header.
StateGroup* BuildStateGroup(Scope* scope, const StateGroupDescriptor& desc) {
    using D = StateGroupDescriptor;
    const bool scissor = desc.flags & D::Scissor;
    const bool options = desc.flags & D::ShaderOptions;
    StateGroupResources res;
    if (desc.flags & D::Resources) res = desc.resources;
    // Slots past the arrays cannot be stored.
    res.cbufferMask &= (1u << StateGroupResources::kCBuffers) - 1;
    // These counts size the block, go into the header and match what PutIds writes, so they are
    // taken after the constant buffer mask was trimmed.
    const u32 numSamplers = u32(std::popcount(u32(res.samplerMask)));
    const u32 numResLists = u32(std::popcount(u32(res.resourceListMask)));
    const u32 numCBuffers = u32(std::popcount(u32(res.cbufferMask)));
    u32 vertexBuffers = res.vertexStreams ? res.vertexStreams->numBuffers : 0;
    if (!tqVerifyMsg(vertexBuffers <= 16, "state.numBuffers <= 16")) vertexBuffers = 16;
    u32 instanceBuffers = res.instanceStreams ? res.instanceStreams->numBuffers : 0;
    if (!tqVerifyMsg(instanceBuffers <= 16, "instances.numBuffers <= 16")) instanceBuffers = 16;
    // Decided by what is actually bound and not by the flag alone, so a flagged but empty set
    // asserts and then adds no masks word.
    const bool resources = res.vertexStreams || res.instanceStreams || numSamplers || numResLists || numCBuffers;
    tqAssertMsg(!(desc.flags & D::Resources) || resources,
                "vertexStreams || instanceStreams || samplers || resource lists || constant buffers");

    // For options, 1 sampler and 2 constant buffers without streams this gives 8 + 8 + 4 + 2 * 3 =
    // 26 bytes.
    u32 size = 8 + (scissor ? 8 : 0) + (options ? 8 : 0);
    if (resources) {
        size += 4 + 2 * (numSamplers + numResLists + numCBuffers);
        if (res.vertexStreams) size += VertexStreamsSize(vertexBuffers);
        if (res.instanceStreams) size += InstanceStreamsSize(instanceBuffers);
    }

    // Fields without a flag stay zero, which a later merge reads as not set by this group.
    u64 header = 0;
    if (desc.flags & D::Raster)
        header |= Field(desc.raster, H::kRasterMask, H::kRasterShift, "(raster & raster_mask) == raster");
    if (desc.flags & D::DepthStencil)
        header |= Field(desc.depthStencil, H::kDepthStencilMask, H::kDepthStencilShift,
                        "(depth & depthStencil_mask) == depth");
    if (desc.flags & D::Blend)
        header |= Field(desc.blend, H::kBlendMask, H::kBlendShift, "(blend & blend_mask) == blend");
    if (desc.flags & D::Technique) {
        // Bit 31 of the technique marks compute and has its own header flag, so it is cut off
        // before the width check: 0x80000005 becomes field value 5 plus H::Compute.
        header |= Field(desc.technique & 0x7FFFFFFFu, H::kTechniqueMask, H::kTechniqueShift,
                        "(technique & technique_mask) == technique");
        if (desc.technique & 0x80000000u) header |= H::Compute;
    }
    if (scissor) header |= H::Scissor;
    if (options) header |= H::Options;
    if (resources) {
        if (res.vertexStreams) header |= H::VertexStreams;
        if (res.instanceStreams) header |= H::InstanceStreams;
        header |= u64(numSamplers) << H::kSamplerShift | u64(numCBuffers) << H::kCBufferShift |
                  u64(numResLists) << H::kResListShift;
    }

    auto* group = static_cast<StateGroup*>(Allocate(scope, size));
    group->header = header;
    u8* p = reinterpret_cast<u8*>(group) + 8;
    if (scissor) {
        tqAssertMsg(desc.scissor.r >= desc.scissor.l && desc.scissor.b >= desc.scissor.t,
                    "rect.r >= rect.l && rect.b >= rect.t");
        std::memcpy(p, &desc.scissor, 8);
        p += 8;
    }
    if (options) {
        tqAssertMsg((desc.optionValue & desc.optionMask) == desc.optionValue, "(userFlags&mask) == userFlags");
        std::memcpy(p, &desc.optionValue, 4);
        std::memcpy(p + 4, &desc.optionMask, 4);
        p += 8;
    }
    if (resources) {
        std::memcpy(p, &res.cbufferMask, 2);
        p[2] = res.resourceListMask;
        p[3] = res.samplerMask;
        p += 4;
        if (res.vertexStreams) {
            p = CopyStreams(p, res.vertexStreams, sizeof(VertexStreamsRecord), vertexBuffers,
                            VertexStreamsSize(vertexBuffers));
            // The copied fixed part still carries the source's count. Storing the count that sized
            // the room makes Locate step over exactly the bytes reserved here.
            reinterpret_cast<VertexStreamsRecord*>(p - VertexStreamsSize(vertexBuffers))->numBuffers =
                u8(vertexBuffers);
        }
        if (res.instanceStreams) {
            p = CopyStreams(p, res.instanceStreams, sizeof(InstanceStreamsRecord), instanceBuffers,
                            InstanceStreamsSize(instanceBuffers));
            reinterpret_cast<InstanceStreamsRecord*>(p - InstanceStreamsSize(instanceBuffers))->numBuffers =
                instanceBuffers;
        }
        // The order samplers, resource lists, constant buffers is the one Locate assumes; the runs
        // have no markers of their own.
        p = PutIds(p, res.samplerMask, res.samplers, StateGroupResources::kSamplers);
        p = PutIds(p, res.resourceListMask, res.resourceLists, StateGroupResources::kResourceLists);
        PutIds(p, res.cbufferMask, res.cbuffers, StateGroupResources::kCBuffers);
    }
    return group;
}

namespace {

// The id at slot among ids stored densely in ascending slot order.
u16 IdAtSlot(const u8* ids, u32 mask, u32 slot) {
    // The shift needs slot below 32, which the range checks in GetCBuffer and GetResList ensure
    // before calling.
    const u32 bit = 1u << slot;
    if (!(mask & bit)) return 0;
    u16 id;
    // The number of set bits below the slot is the id's index: mask 0b1011 and slot 3 leave
    // 0b0011, so two ids come first and the id is at byte 4.
    std::memcpy(&id, ids + 2 * std::popcount(mask & (bit - 1)), 2);
    return id;
}

}  // namespace

// Returns 0 for a slot out of range, a slot the group does not bind and a group without resources,
// so the caller cannot tell these cases apart.
u16 GetCBuffer(const StateGroup& group, u32 slot) {
    const Layout l = Locate(group);
    if (!l.resources || slot >= StateGroupResources::kCBuffers) return 0;
    u16 mask;
    std::memcpy(&mask, l.resources, 2);
    return IdAtSlot(l.cbuffers, mask, slot);
}

u16 GetResList(const StateGroup& group, u32 slot) {
    const Layout l = Locate(group);
    if (!l.resources || slot >= StateGroupResources::kResourceLists) return 0;
    return IdAtSlot(l.resLists, l.resources[2], slot);
}

namespace {

// Takes the group's ids at the slots it binds, the caller requires and no
// earlier group took; ids lie densely in ascending slot order.
u32 TakeIds(const u8* ids, u32 groupMask, u32 required, u32 mergedMask, u16* bySlot) {
    // Example: groupMask 0b1101, required 0b1100 and mergedMask 0b0100 leave want 0b1000. Slots 0
    // and 2 each raise rank, so slot 3 is read at index 2, and the returned mask is 0b1100.
    u32 want = groupMask & required & ~mergedMask;
    u32 rank = 0;
    for (u32 slot = 0; want; ++slot) {
        const u32 bit = 1u << slot;
        if (!(groupMask & bit)) continue;
        if (want & bit) {
            std::memcpy(&bySlot[slot], ids + 2 * rank, 2);
            want &= ~bit;
        }
        // Counts slots the group binds even when their id is not wanted, since those ids still
        // occupy room in the dense run.
        ++rank;
    }
    return mergedMask | (groupMask & required);
}

}  // namespace

// Adds one group to a running merge in which earlier calls win, so groups must be passed from
// highest to lowest priority and merged must start empty. The masks name the slots the caller
// needs; other ids are skipped.
void MergeResourceBindings(StateGroupResources& merged, const StateGroup& group, u32 cbufferMask, u32 resourceListMask,
                           u32 samplerMask) {
    const Layout l = Locate(group);
    if (!l.resources) return;
    u16 cbuffers;
    std::memcpy(&cbuffers, l.resources, 2);
    const u32 resLists = l.resources[2], samplers = l.resources[3];
    // Ids are found by counting mask bits: a group whose counts disagree
    // would be read past its end, so its bindings are left out.
    const bool counts = tqVerifyMsg(u32(std::popcount(resLists)) == group.NumResLists(),
                                    "CountBitsSet(in.resourceListMask) == in_numResLists") &
                        tqVerifyMsg(u32(std::popcount(u32(cbuffers))) == group.NumCBuffers(),
                                    "CountBitsSet(in.cbufferMask) == in_numCBuffers") &
                        tqVerifyMsg(u32(std::popcount(samplers)) == group.NumSamplers(),
                                    "CountBitsSet(in.samplerMask) == in_numSamplers");
    // The checks are joined with & and not &&, so each of the three counts is tested and reported
    // before leaving.
    if (!counts) return;
    // A stream record is taken whole from the first group that has one, never combined buffer by
    // buffer, and regardless of the slot masks. The pointer refers into that group, which must
    // outlive merged.
    if (!merged.vertexStreams) merged.vertexStreams = reinterpret_cast<const VertexStreamsRecord*>(l.vertex);
    if (!merged.instanceStreams) merged.instanceStreams = reinterpret_cast<const InstanceStreamsRecord*>(l.instance);
    merged.samplerMask = u8(TakeIds(l.samplers, samplers, samplerMask & 0xFF, merged.samplerMask, merged.samplers));
    merged.resourceListMask =
        u8(TakeIds(l.resLists, resLists, resourceListMask & 0xFF, merged.resourceListMask, merged.resourceLists));
    // 0x3FFF keeps the low 14 bits, so the highest slot written is 13.
    merged.cbufferMask =
        u16(TakeIds(l.cbuffers, cbuffers & 0x3FFF, cbufferMask & 0x3FFF, merged.cbufferMask, merged.cbuffers));
}

}  // namespace tavik::gx
