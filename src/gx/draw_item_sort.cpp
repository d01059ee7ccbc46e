// Ordering draw items: the sort key, the radix sort of keys, and the pass
// keys that tie items to their pass.
#include <algorithm>
#include <bit>
#include <cstring>

#include "gx/gpu_device_d11.h"
#include "tavik/core/hash.h"
#include "tavik/gx/draw_item.h"

namespace tavik::gx {

namespace {

// FNV-1a steps over ids read as 32-bit words (pairs of ids); an odd count
// reads the id that follows, which lies inside the item.
u32 HashIdWords(const u16* ids, u32 count) {
    u32 h = 0x55555555u;
    const u8* p = reinterpret_cast<const u8*>(ids);
    for (u32 i = 0; i < (count + 1) / 2; ++i) {
        u32 word;
        std::memcpy(&word, p + 4 * i, 4);
        h = (h ^ word) * kFnv32aPrime;
    }
    return h;
}

}  // namespace

u64 DrawItemSortKey(const DrawItem& item) {
    const DrawStateIndex h = item.header;
    if (!h.HasResources()) return h.header;
    const u16 *resLists = nullptr, *cbuffers = nullptr;
    item.Resources()->GetOptionalMembers_(h, nullptr, &resLists, &cbuffers);
    const u32 a = HashIdWords(cbuffers, h.NumCBuffers());
    const u32 b = HashIdWords(resLists, h.NumResLists());
    const u32 a16 = a ^ (a >> 16);
    const u32 bits = ((a16 ^ (a16 >> 8)) | ~0xFFu) & (b ^ (b >> 13));
    constexpr u64 kLow = (1u << 19) - 1;
    return (h.header & ~kLow) | (bits & kLow);
}

void SortDrawItemKeys(DrawItemKey* io, DrawItemKey* scratch, u32 count) {
    if (count <= 1) return;
    DrawItemKey* from = io;
    DrawItemKey* to = scratch;
    for (u32 shift = 0; shift < 64; shift += 8) {
        u32 start[256] = {};
        for (u32 i = 0; i < count; ++i) ++start[u8(from[i].key >> shift)];
        u32 pos = 0;
        for (u32& s : start) {
            const u32 n = s;
            s = pos;
            pos += n;
        }
        for (u32 i = 0; i < count; ++i) to[start[u8(from[i].key >> shift)]++] = from[i];
        std::swap(from, to);
    }
    // An even number of passes: the result is back in io.
    tqAssertMsg(from == io, "results == io");
}

void HashPassState(u32* formatKey, u32* stateKey, const StateGroup* a, const StateGroup* b, u32 seed,
                   const RenderPass::Format& format, bool skipState) {
    u32 state = seed;
    for (const StateGroup* g : {a, b})
        if (g) state = Fnv32aBytes(g, g->Size(), state);
    *stateKey = skipState ? 0 : state;
    const u32 n = std::min<u32>(format.numRenderTargets, RenderPass::kMaxTargets);
    *formatKey = Fnv32aBytes(format.renderTargets, n, format.depth);
}

void HashPassState(u32* formatKey, u32* stateKey, const RenderPass& pass, GpuDevice& gpu, bool skipState) {
    const PassState* ps = pass.passState ? pass.passState : static_cast<GpuDeviceD11&>(gpu).m_defaultPassState;
    HashPassState(formatKey, stateKey, ps ? ps->compute : nullptr, ps ? ps->draw : nullptr, pass.shaderPassIdx,
                  pass.format, skipState);
}

}  // namespace tavik::gx
