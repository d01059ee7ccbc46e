// Per-stage binding of constant buffers, samplers, resource lists and
// read-write lists, shared by draw and dispatch submission. Id arrays are
// compared against the context's cache 8 at a time; only slots whose id
// changed are looked up, and each stage gets one contiguous range.
#include <emmintrin.h>

#include <algorithm>

#include "gx/gpu_submit_bind_d11.h"
#include "gx/resource_list_d11.h"
#include "tavik/core/log.h"

namespace tavik::gx::submit {

namespace {

// Tags in the top bits of a resource-list id. With kSingleTexture set, the id names one resource
// directly instead of a list: 0x4005 is texture 5, while 0xC005 carries both tags and is buffer 5.
// Ids without kSingleTexture go to the resource-list pool.
constexpr u16 kSingleTexture = 0x4000;
constexpr u16 kSingleBuffer = 0x8000;  // with kSingleTexture: the single resource is a buffer

// Bit i set when position i of the first n ids differs from the cache; the
// cache takes the new ids (zero beyond n). The ids are copied first, so
// nothing past the item's array is read.
u32 CompareIds(u16* cache, const u8* ids, u32 n, u32 capacity) {
    // The aligned loads below need 16-byte alignment, so the cache passed in must have it too; the
    // ids may lie at any address because they are only copied. Capacity is a multiple of 8 and at
    // most 16, and n may not exceed it.
    alignas(16) u16 fresh[16] = {};
    std::memcpy(fresh, ids, 2 * n);
    u32 changed = 0;
    for (u32 at = 0; at < capacity && at < n + 8; at += 8) {
        const __m128i a = _mm_load_si128(reinterpret_cast<const __m128i*>(cache + at));
        const __m128i b = _mm_load_si128(reinterpret_cast<const __m128i*>(fresh + at));
        const u32 equal = u32(_mm_movemask_epi8(_mm_cmpeq_epi16(a, b)));
        // The byte mask holds two bits per 16-bit id, so an id is equal only when both are set.
        // With cache {5, 6, 9} and ids {5, 7, 9}, bits 2 and 3 are clear and position 1 is marked,
        // giving 0b010.
        for (u32 k = 0; k < 8; ++k)
            if (((equal >> (2 * k)) & 3) != 3) changed |= 1u << (at + k);
    }
    // The cache is overwritten before the caller has bound anything, so a caller that gives up
    // after this point has to spoil the cache itself, as FlushRwLists does.
    std::memcpy(cache, fresh, 2 * capacity);
    // Positions from n on may differ merely because the cache was zeroed there, and they have no
    // id to look up, so they are masked off. The test on n avoids a shift by the full width of the
    // type.
    return n < 32 ? changed & ((1u << n) - 1) : changed;
}

// Reads the i-th 16-bit id from a byte array by copying, since the array need not be aligned for
// u16.
u16 IdAt(const u8* ids, u32 i) {
    u16 v;
    std::memcpy(&v, ids + 2 * i, 2);
    return v;
}

// One half-open register range per entry of a StageSet, indexed by position in the set and not by
// stage value. An end of 0 means nothing to bind. Widening with slots 2 and 5 gives 2 to 6, so the
// unchanged slots 3 and 4 are set again from staging along with them.
struct Ranges {
    u32 lo[5] = {~0u, ~0u, ~0u, ~0u, ~0u};
    u32 hi[5] = {};
    void Widen(u32 stage, u32 first, u32 end) {
        lo[stage] = std::min(lo[stage], first);
        hi[stage] = std::max(hi[stage], end);
    }
};

// The stage is a ShaderStage value taken from StageSet::stage. The five graphics stages are named
// and whatever else arrives goes to the compute stage, which is how the compute set gets there.
// The two functions after this one follow the same rule.
void SetConstantBuffers(ID3D11DeviceContext* c, u32 stage, u32 first, u32 n, ID3D11Buffer* const* b) {
    switch (stage) {
        case u32(ShaderStage::Pixel):
            c->PSSetConstantBuffers(first, n, b);
            break;
        case u32(ShaderStage::Vertex):
            c->VSSetConstantBuffers(first, n, b);
            break;
        case u32(ShaderStage::Hull):
            c->HSSetConstantBuffers(first, n, b);
            break;
        case u32(ShaderStage::Domain):
            c->DSSetConstantBuffers(first, n, b);
            break;
        case u32(ShaderStage::Geometry):
            c->GSSetConstantBuffers(first, n, b);
            break;
        default:
            c->CSSetConstantBuffers(first, n, b);
            break;
    }
}

void SetSamplers(ID3D11DeviceContext* c, u32 stage, u32 first, u32 n, ID3D11SamplerState* const* s) {
    switch (stage) {
        case u32(ShaderStage::Pixel):
            c->PSSetSamplers(first, n, s);
            break;
        case u32(ShaderStage::Vertex):
            c->VSSetSamplers(first, n, s);
            break;
        case u32(ShaderStage::Hull):
            c->HSSetSamplers(first, n, s);
            break;
        case u32(ShaderStage::Domain):
            c->DSSetSamplers(first, n, s);
            break;
        case u32(ShaderStage::Geometry):
            c->GSSetSamplers(first, n, s);
            break;
        default:
            c->CSSetSamplers(first, n, s);
            break;
    }
}

void SetShaderResources(ID3D11DeviceContext* c, u32 stage, u32 first, u32 n, ID3D11ShaderResourceView* const* v) {
    switch (stage) {
        case u32(ShaderStage::Pixel):
            c->PSSetShaderResources(first, n, v);
            break;
        case u32(ShaderStage::Vertex):
            c->VSSetShaderResources(first, n, v);
            break;
        case u32(ShaderStage::Hull):
            c->HSSetShaderResources(first, n, v);
            break;
        case u32(ShaderStage::Domain):
            c->DSSetShaderResources(first, n, v);
            break;
        case u32(ShaderStage::Geometry):
            c->GSSetShaderResources(first, n, v);
            break;
        default:
            c->CSSetShaderResources(first, n, v);
            break;
    }
}

// The slot checks every kind shares: no id for a slot the program does not
// read, none missing that it reads.
template <class Mask>
bool CheckSlots(BaseContextD11& ctx, const StageSet& s, Mask mask, Mask all, Site unused, Site missing,
                const char* unusedText, const char* missingText) {
    // The mask is what the draw provides and all is what the program reads. With all = 0b0110, a
    // mask of 0b1010 fails here because of slot 3, and a mask of 0b0010 fails the next test with
    // 0b0100 lacking. The result is false even when FirstReport has silenced the message.
    if ((mask & all) != mask) {
        if (FirstReport(ctx, unused, s.shaderName, mask))
            tqLogError("Assert", "%s (mask 0x%x, shader %s)\n", unusedText, u32(mask), s.shaderName);
        return false;
    }
    // The missing text is itself the format string, so each caller's text must take the lacking
    // mask, the last marker and the shader name in that order. The unused text is printed as an
    // argument instead.
    if (const u32 lacking = u32(all & ~mask)) {
        if (FirstReport(ctx, missing, s.shaderName, lacking))
            tqLogError("Assert", missingText, lacking, ctx.LastMarker(), s.shaderName);
        return false;
    }
    return true;
}

}  // namespace

// Cross-checks the counts packed in the draw-state index against the set bits of the table's
// masks, as the id arrays hold one id per set bit. Constant buffers have 14 slots, so a higher bit
// in the mask also fails. The failed text is written only when the result is false.
bool Table::Matches(DrawStateIndex h, const char** failed) const {
    if (h.NumCBuffers() != Bits(cbMask & 0x3FFF) || (cbMask & ~0x3FFFu)) {
        *failed = "numCBuffers == CountBitsSet_14bit(resources.cbufferMask)";
        return false;
    }
    if (h.NumResLists() != Bits(resListMask)) {
        *failed = "numResLists == CountBitsSet_8bit(resources.resourceListMask)";
        return false;
    }
    if (h.NumSamplers() != Bits(samplerMask)) {
        *failed = "numSamplers == CountBitsSet_8bit(resources.samplerMask)";
        return false;
    }
    return true;
}

// Tells whether this combination of site, subject and extra value is new among the remembered
// ones, and remembers it if so. The subject counts by address and not by text, so two equal names
// stored in different places are reported separately.
bool FirstReport(BaseContextD11& ctx, Site site, const void* subject, u32 extra) {
    const u64 key = (u64(site) << 56) ^ (u64(reinterpret_cast<uintptr_t>(subject)) & 0x00FFFFFFFFFFFFFFull) ^
                    (u64(extra) * 0x9E3779B97F4A7C15ull);
    BaseContextD11::Reports& r = ctx.reports;
    for (const u64 k : r.keys)
        if (k == key) return false;
    // The keys form a ring: once it is full the oldest key is overwritten, and a problem that
    // still persists can then be logged again.
    r.keys[r.next++ % BaseContextD11::Reports::kSize] = key;
    return true;
}

// Describes the graphics stages for the bind functions below. The index in the set equals the
// stage value here, unlike in the compute form. The short form leaves the hull, domain and
// geometry entries zero and outside count, so they are never bound.
StageSet StageSet::Graphics(const ShaderBinding& b, bool allStages) {
    StageSet s{};
    s.count = allStages ? 5 : 2;
    for (u32 i = 0; i < s.count; ++i) {
        s.stage[i] = u8(i);  // pixel, vertex first in both forms
        s.cbMask[i] = b.cbSlotMask[i];
        s.samplerMask[i] = b.samplerSlotMask[i];
        s.resListMask[i] = b.resListSlotMask[i];
        s.textureMask[i] = b.textureMask[i];
    }
    s.allCb = b.allCbSlotsValid;
    s.allSamplers = b.allSamplerSlotsValid;
    s.allResLists = b.allResListSlotsValid;
    // The register map and the list sizes are shared by the stages, so a list lands on the same
    // registers in each stage that reads it; only textureMask differs per stage.
    s.resListMap = b.resListMap;
    s.resListSizes = b.resListSizes;
    s.shaderName = ShaderName(b.name);
    return s;
}

// With a single stage, the mask of that stage and the mask of the whole program are the same, so
// both are filled from one value. Entry 0 carries the compute stage value, which the Set functions
// send to their default case.
StageSet StageSet::Compute(const ComputeBinding& b) {
    StageSet s{};
    s.count = 1;
    s.stage[0] = kCompute;
    s.cbMask[0] = s.allCb = b.cbufferMask;
    s.samplerMask[0] = s.allSamplers = b.samplerMask;
    s.resListMask[0] = s.allResLists = b.resListMask;
    s.textureMask[0] = b.textureMask;
    s.resListMap = b.resListMap;
    s.resListSizes = b.resListSizes;
    s.shaderName = ShaderName(b.name);
    return s;
}

// Ids are packed: the k-th id belongs to the k-th lowest set bit of the mask. The slot checks run
// before the comparison, so a refused draw leaves the id cache as it was. False means the draw
// must not go on; true also covers the case of nothing to do.
bool BindConstantBuffers(BaseContextD11& ctx, const StageSet& s, BindState& b, const Table& t, u32* bindCount) {
    const u16 mask = t.cbMask & 0x3FFF;
    if (!CheckSlots<u16>(ctx, s, mask, s.allCb, Site::UnusedCb, Site::MissingCb,
                         "shouldn't have gotten this far with unused CBuffer bindings",
                         "Shader requires CB slots 0x%x to be provided, but the draw-call has not set them. Last "
                         "marker: %s. Shader: %s\n"))
        return false;
    if (!mask) return true;
    const u32 n = Table::Bits(mask);
    const u32 changed = CompareIds(b.cbIds, t.cbuffers, n, 16);
    if (!changed) return true;
    // Counts one bind per call that found a change, however many slots or stages it touches.
    ++*bindCount;
    GpuDeviceD11& device = *ctx.m_owner;
    Ranges r;
    u32 pos = 0;
    // Clearing the lowest bit on each turn walks the slots upwards while pos follows the packed
    // ids. For mask 0b10010, position 0 is slot 1 and position 1 is slot 4. The increment sits in
    // the loop header so that skipped slots still advance it.
    for (u32 bits = mask; bits; bits &= bits - 1, ++pos) {
        const u32 slot = u32(__builtin_ctz(bits));
        if (!(changed & (1u << pos))) continue;
        const u16 id = IdAt(t.cbuffers, pos);
        ID3D11Buffer* buffer = nullptr;
        // Id 0 and ids no longer in the pool leave the pointer null, which unbinds the slot
        // instead of keeping the previous buffer there.
        if (id && device.m_constantBuffers.IsValidId(id)) {
            const ConstantBufferD11* cb = device.m_constantBuffers[id];
            if (cb) {
                tqAssertMsg(!cb->buffer || cb->bytes, "!wrapper->buffer || wrapper->bytes");
                buffer = cb->buffer;
            }
        }
        // Staging is indexed by slot and outlives the call. That is what lets a range cover
        // unchanged slots: their pointers are still here from earlier calls.
        b.cbStaging[slot] = buffer;
        for (u32 i = 0; i < s.count; ++i)
            if (s.cbMask[i] & (1u << slot)) r.Widen(i, slot, slot + 1);
    }
    // Each stage gets one call from its lowest to its highest changed slot, taken from the shared
    // staging array. Slots in between that this stage does not read may be set as well, which has
    // no effect on the shader.
    for (u32 i = 0; i < s.count; ++i)
        if (r.hi[i]) SetConstantBuffers(ctx.context, s.stage[i], r.lo[i], r.hi[i] - r.lo[i], b.cbStaging + r.lo[i]);
    return true;
}

// Follows the same path as BindConstantBuffers, with an 8-slot cache and mask. The difference is
// in the ids: a provided sampler slot is expected to have a nonzero id, and 0 asserts.
bool BindSamplers(BaseContextD11& ctx, const StageSet& s, BindState& b, const Table& t, u32* bindCount) {
    const u8 mask = t.samplerMask;
    if (!CheckSlots<u8>(ctx, s, mask, s.allSamplers, Site::UnusedSampler, Site::MissingSampler,
                        "shouldn't have gotten this far with unused Sampler bindings",
                        "Shader requires sampler slots 0x%x to be provided, but the draw-call has not set them. Last "
                        "marker: %s. Shader: %s\n"))
        return false;
    if (!mask) return true;
    const u32 changed = CompareIds(b.samplerIds, t.samplers, Table::Bits(mask), 8);
    if (!changed) return true;
    ++*bindCount;
    Ranges r;
    u32 pos = 0;
    for (u32 bits = mask; bits; bits &= bits - 1, ++pos) {
        const u32 slot = u32(__builtin_ctz(bits));
        if (!(changed & (1u << pos))) continue;
        const u16 id = IdAt(t.samplers, pos);
        tqAssertMsg(id != 0, "id != 0");
        // If execution continues past the assert, id 0 stages a null pointer and the sampler pool
        // is not asked.
        b.samplerStaging[slot] = id ? ctx.m_owner->GetSampler(id) : nullptr;
        for (u32 i = 0; i < s.count; ++i)
            if (s.samplerMask[i] & (1u << slot)) r.Widen(i, slot, slot + 1);
    }
    for (u32 i = 0; i < s.count; ++i)
        if (r.hi[i]) SetSamplers(ctx.context, s.stage[i], r.lo[i], r.hi[i] - r.lo[i], b.samplerStaging + r.lo[i]);
    return true;
}

namespace {

// The view of one entry of a list; the error texture's for entries that
// cannot be bound (reported once).
ID3D11ShaderResourceView* EntryView(BaseContextD11& ctx, const char* listName, u32 slot, u32 k, ResourceId entry,
                                    const StageSet& s, ID3D11ShaderResourceView* error) {
    GpuDeviceD11& device = *ctx.m_owner;
    // An empty entry takes the error view without a report; the remaining failures below are
    // logged once per list name and entry value. The views handed back carry no added reference.
    if (entry.Value() == 0) return error;
    // The kBuffer bit chooses the pool and must be stripped before the lookup, because the pool
    // knows only the bare id.
    if (entry.IsBuffer()) {
        const u32 id = entry.Value() & ~ResourceId::kBuffer;
        if (!device.m_buffers.IsValidId(id)) {
            if (FirstReport(ctx, Site::ListEntry, listName, entry.Value()))
                tqLogError("Todo",
                           "TexList %s slot %d contains a RELEASED bufferId (%d) at offset %d. Last marker: %s. "
                           "Shader: %s\n",
                           listName, int(slot), int(id), int(k), ctx.LastMarker(), s.shaderName);
            return error;
        }
        const GxBuffer& buffer = device.m_buffers[id];
        if (!buffer.srv) {
            if (FirstReport(ctx, Site::ListEntry, listName, entry.Value()))
                tqLogError("Todo",
                           "TexList slot %d contains a NON-BINDABLE buffer at offset %d (ID %d, %s). Last marker: %s. "
                           "Shader: %s\n",
                           int(slot), int(k), int(id), buffer.info.name ? buffer.info.name : "", ctx.LastMarker(),
                           s.shaderName);
            return error;
        }
        return buffer.srv;
    }
    const u32 id = entry.Value();
    // A texture whose format is ~0 counts as released even if its id is still valid in the pool,
    // so both conditions are tested before its view is read.
    if (!device.m_textures.IsValidId(id) || device.m_textures[id].format == ~0u) {
        if (FirstReport(ctx, Site::ListEntry, listName, entry.Value()))
            tqLogError("Todo",
                       "TexList %s slot %d contains a RELEASED textureId (%d, %s) at offset %d. Last marker: %s. "
                       "Shader: %s\n",
                       listName, int(slot), int(id), "???", int(k), ctx.LastMarker(), s.shaderName);
        return error;
    }
    const NativeTextureStore& t = device.m_textures[id];
    // The texture is alive but has no shader view, so it cannot be read in a shader. It gets its
    // own message, which can name the texture.
    if (!t.srv) {
        if (FirstReport(ctx, Site::ListEntry, listName, entry.Value()))
            tqLogError("Todo",
                       "ResList slot %d contains a NON-BINDABLE texture at offset %d (ID %d, %s). Last marker: %s. "
                       "Shader: %s\n",
                       int(slot), int(k), int(id), t.name, ctx.LastMarker(), s.shaderName);
        return error;
    }
    return t.srv;
}

// Null when the device has no placeholder texture or its id is no longer valid; bad entries are
// then bound as null.
ID3D11ShaderResourceView* ErrorView(GpuDeviceD11& device) {
    const u32 id = device.m_missing.Value();
    return id && device.m_textures.IsValidId(id) ? device.m_textures[id].srv : nullptr;
}

}  // namespace

// Turns each changed list into views on consecutive registers. One slot can therefore fill many
// registers, and the ranges here count registers, not slots as in the two functions above.
bool BindResourceLists(BaseContextD11& ctx, const StageSet& s, BindState& b, const Table& t, u32* bindCount) {
    const u8 mask = t.resListMask;
    if (!CheckSlots<u8>(ctx, s, mask, s.allResLists, Site::UnusedResList, Site::MissingResList,
                        "shouldn't have gotten this far with unused ResList bindings",
                        "Shader requires reslist slots 0x%x to be provided, but the draw-call has not set them. Last "
                        "marker: %s. Shader: %s\n"))
        return false;
    if (!mask) return true;
    const u32 changed = CompareIds(b.resListIds, t.resLists, Table::Bits(mask), 8);
    if (!changed) return true;
    GpuDeviceD11& device = *ctx.m_owner;
    ID3D11ShaderResourceView* const error = ErrorView(device);
    Ranges r;
    u32 pos = 0;
    for (u32 bits = mask; bits; bits &= bits - 1, ++pos) {
        const u32 slot = u32(__builtin_ctz(bits));
        if (!(changed & (1u << pos))) continue;
        // Gathers which entries of the set read this list, and the union of the texture registers
        // those stages use. A view is looked up only if at least one of them needs its register.
        u32 stages = 0, registers = 0;
        for (u32 i = 0; i < s.count; ++i)
            if (s.resListMask[i] & (1u << slot)) {
                stages |= 1u << i;
                registers |= s.textureMask[i];
            }
        if (!stages) {
            tqAssertMsg(false, "ComputeShader || bindToVs || bindToPs || bindToHs || bindToDs || bindToGs");
            continue;
        }
        const u16 listId = IdAt(t.resLists, pos);
        const char* name = "SingleTexture";
        const u16 raw = u16(listId & ~kSingleTexture);
        // The single resource is held in a local and treated as a list of one, so the loop below
        // has one form for both cases. The pointer to it is good for this turn of the outer loop
        // only.
        ResourceId single = raw & kSingleBuffer ? ResourceId(BufferId(u16(raw & ~kSingleBuffer))) : TextureId(raw);
        const ResourceId* entries = &single;
        u32 count = 1;
        // An untagged id that is not in the pool gives a count of 0, so the null entries pointer
        // is never read; the size mismatch below then reports it.
        if (!(listId & kSingleTexture)) {
            const ResourceListImpl* list =
                device.m_resourceLists.IsValidId(listId) ? device.m_resourceLists[listId] : nullptr;
            name = list && list->name ? list->name : "???";
            entries = list ? list->Items() : nullptr;
            count = list ? list->count : 0;
        }
        // Each slot has four bits in both words: the length less one, giving 1 to 16, and half the
        // first register, giving even registers from 0 to 30. With sizes 0x31 and map 0x20, slot 1
        // expects 4 entries from register 4, so registers 4 to 7.
        const u32 expected = ((s.resListSizes >> (4 * slot)) & 15) + 1;
        const u32 first = 2 * ((s.resListMap >> (4 * slot)) & 15);
        if (count != expected) {
            if (FirstReport(ctx, Site::ListSize, s.shaderName, listId << 8 | slot))
                tqLogError("Todo",
                           "TexList %s slot %d expected %d textures, got %d. Last marker: %s. Shader: %s. "
                           "resListSizes=0x%x. resListMap=0x%x\n",
                           name, int(slot), int(expected), int(count), ctx.LastMarker(), s.shaderName, s.resListSizes,
                           s.resListMap);
            // The smaller count keeps the loop inside both the list and the registers the shader
            // set aside for it. A mismatch is logged but does not refuse the draw.
            count = std::min(count, expected);
        }
        for (u32 k = 0; k < count; ++k) {
            const u32 reg = first + k;
            if (reg >= 32) {  // a map past the registers: nothing to bind
                tqAssertMsg(false, "reg < 32");
                break;
            }
            // Registers that none of these stages read keep their staging entry, and their list
            // entries are not checked or reported.
            if (!(registers & (1u << reg))) continue;
            b.srvStaging[reg] = EntryView(ctx, name, slot, k, entries[k], s, error);
            // A stage's range grows only for registers it reads itself, since the union above may
            // include registers of another stage.
            for (u32 i = 0; i < s.count; ++i)
                if ((stages & (1u << i)) && (s.textureMask[i] & (1u << reg))) r.Widen(i, reg, reg + 1);
        }
    }
    bool any = false;
    for (u32 i = 0; i < s.count; ++i) {
        if (!r.hi[i]) continue;
        any = true;
        // This has to come before the views are set, because it replaces conflicting views in
        // staging. The context type is what makes the downcast valid. The whole range is checked,
        // including registers whose list did not change.
        if (ctx.ctxType == u16(ContextType::Graphics))
            CheckTextureCacheForRenderTargets(static_cast<GpuContextD11&>(ctx), b.srvStaging, r.lo[i], r.hi[i], error,
                                              s.shaderName);
        SetShaderResources(ctx.context, s.stage[i], r.lo[i], r.hi[i] - r.lo[i], b.srvStaging + r.lo[i]);
    }
    // Unlike the two functions above, this counts only when a stage really received a range; a
    // changed list with no register in use costs no bind.
    if (any) ++*bindCount;
    return true;
}

// Replaces views that would read what is currently being rendered to. D3D11 does not allow a
// subresource to be read and written through the pipeline at once, so the error view takes its
// place. It compares the underlying resources first and then, for 2D views, the mips and slices.
void CheckTextureCacheForRenderTargets(GpuContextD11& ctx, ID3D11ShaderResourceView** views, u32 first, u32 end,
                                       ID3D11ShaderResourceView* error, const char* shaderName) {
    const GraphicsCache& c = ctx.cache;
    if (!c.numRenderTargets && !c.depthView) return;
    for (u32 reg = first; reg < end; ++reg) {
        ID3D11ShaderResourceView* view = views[reg];
        if (!view || view == error) continue;
        ID3D11Resource* resource = nullptr;
        // GetResource adds a reference, which is given back only after the comparisons below are
        // finished.
        view->GetResource(&resource);
        D3D11_SHADER_RESOURCE_VIEW_DESC desc{};
        view->GetDesc(&desc);
        // Any view of the bound depth resource conflicts, whatever its mip, unless depth is bound
        // read-only; reading it is then permitted.
        bool conflict = resource && resource == c.depthResource && !c.readOnlyDepth;
        for (u32 i = 0; !conflict && i < c.numRenderTargets && i < GraphicsCache::kTargets; ++i) {
            ID3D11RenderTargetView* rtv = c.renderTargets[i];
            if (!rtv) continue;
            ID3D11Resource* target = nullptr;
            rtv->GetResource(&target);
            // The reference can go at once because only the address is compared afterwards, and
            // the render target view keeps its resource alive.
            if (target) target->Release();  // identity only
            if (target != resource) continue;
            D3D11_RENDER_TARGET_VIEW_DESC rt{};
            rtv->GetDesc(&rt);
            if (desc.ViewDimension == D3D11_SRV_DIMENSION_TEXTURE2D) {
                const u32 mip = rt.Texture2D.MipSlice, lo = desc.Texture2D.MostDetailedMip;
                // A view from mip 2 with 3 levels covers mips 2 to 4, so a target on mip 4
                // conflicts and one on mip 5 does not. A level count of ~0 means all mips from the
                // first one down, so it has no upper limit.
                conflict = mip >= lo && (desc.Texture2D.MipLevels == ~0u || mip < lo + desc.Texture2D.MipLevels);
            } else if (desc.ViewDimension == D3D11_SRV_DIMENSION_TEXTURE2DARRAY) {
                const u32 mip = rt.Texture2DArray.MipSlice, lo = desc.Texture2DArray.MostDetailedMip;
                const u32 slice = rt.Texture2DArray.FirstArraySlice, s0 = desc.Texture2DArray.FirstArraySlice;
                // For arrays the mip and the slice must both fall inside the view. A view of
                // slices 4 to 7 may be read while slice 3 of the same texture is the target.
                conflict = mip >= lo &&
                           (desc.Texture2DArray.MipLevels == ~0u || mip < lo + desc.Texture2DArray.MipLevels) &&
                           slice >= s0 && slice < s0 + desc.Texture2DArray.ArraySize;
            } else {
                // For other view dimensions the shared resource alone is enough; no subresource
                // test is made.
                conflict = true;
            }
        }
        if (resource) resource->Release();
        if (!conflict) continue;
        views[reg] = error;
        if (FirstReport(ctx, Site::RenderTargetRead, shaderName, reg))
            tqLogError("Todo", "Binding a current render target into register %d. Last marker: %s. Shader: %s\n",
                       int(reg), ctx.LastMarker(), shaderName);
    }
}

// Binds the read-write lists of a render pass or dispatch as one range of unordered access views.
// Provided slots the shader does not need are accepted, unlike in CheckSlots; only missing ones
// refuse the draw. The caller keeps rwIds and uavStaging between calls, as they serve as the cache
// and the staging array.
bool FlushRwLists(BaseContextD11& ctx, u8 required, u32 map, u32 sizes, u32 uavMask, const char* shaderName,
                  RwTargetsCache& targets, u16* rwIds, ID3D11UnorderedAccessView** uavStaging, bool graphics) {
    const u32 provided = targets.rwResListMask & 0xFF;
    if (const u32 lacking = required & ~provided) {
        if (FirstReport(ctx, Site::MissingRw, shaderName, lacking))
            tqLogError("Assert",
                       "Shader requires rwResList slots 0x%x to be provided, but the render-pass has not set them. "
                       "Last marker: %s. Shader: %s\n",
                       lacking, ctx.LastMarker(), shaderName);
        return false;
    }
    const u32 n = Table::Bits(provided);
    if (!n) return true;
    u16 ids[8];
    // Copies the ids into a plain u16 array, the packed form CompareIds reads.
    for (u32 i = 0; i < 8; ++i) ids[i] = targets.lists[i].Value();
    const u32 changed = CompareIds(rwIds, reinterpret_cast<const u8*>(ids), n, 8);
    // A pending counter reset needs a bind call even if the ids are the same, because the counters
    // are set only through that call.
    if (!changed && !targets.resetCounters) return true;
    GpuDeviceD11& device = *ctx.m_owner;
    u32 lo = ~0u, hi = 0;
    u32 pos = 0;
    for (u32 bits = provided; bits; bits &= bits - 1, ++pos) {
        const u32 slot = u32(__builtin_ctz(bits));
        if (!(changed & (1u << pos)) || slot >= 8) continue;
        // The fields are three bits wide here and the first register is not doubled. With sizes
        // 0x0A and map 0x18, slot 1 expects 2 entries from register 3, so registers 3 and 4.
        const u32 expected = ((sizes >> (3 * slot)) & 7) + 1;
        const u32 first = (map >> (3 * slot)) & 7;
        const u16 listId = ids[pos];
        const ResourceListImpl* list =
            device.m_resourceLists.IsValidId(listId) ? device.m_resourceLists[listId] : nullptr;
        const char* name = list && list->name ? list->name : "???";
        u32 count = list ? list->count : 0;
        if (count != expected) {
            if (FirstReport(ctx, Site::RwListSize, shaderName, u32(listId) << 8 | slot))
                tqLogError("Todo",
                           "RwTexList %s slot %d expected %d textures, got %d. Last marker: %s. Shader: %s. "
                           "resListSizes=0x%x. resListMap=0x%x\n",
                           name, int(slot), int(expected), int(count), ctx.LastMarker(), shaderName, sizes, map);
            count = std::min(count, expected);
        }
        for (u32 k = 0; k < count; ++k) {
            const u32 reg = first + k;
            if (reg >= 8) break;
            if (!(uavMask & (1u << reg))) continue;
            // The list cannot be null here, since a missing list has a count of 0 and the loop
            // does not run.
            const ResourceId entry = list->Items()[k];
            // Stays null for entries that cannot be bound. There is no error view for writing, so
            // the register is left without a view.
            ID3D11UnorderedAccessView* view = nullptr;
            if (entry.IsBuffer()) {
                const u32 id = entry.Value() & ~ResourceId::kBuffer;
                if (!device.m_buffers.IsValidId(id)) {
                    if (FirstReport(ctx, Site::RwEntry, name, entry.Value()))
                        tqLogError("Todo",
                                   "RwTexList %s slot %d contains a RELEASED bufferId (%d) at offset %d. Last marker: "
                                   "%s. Shader: %s\n",
                                   name, int(slot), int(id), int(k), ctx.LastMarker(), shaderName);
                } else if (!(view = device.m_buffers[id].uav)) {
                    if (FirstReport(ctx, Site::RwEntry, name, entry.Value()))
                        tqLogError("Todo",
                                   "RwTexList slot %d contains a NON-BINDABLE buffer at offset %d (ID %d, %s). Last "
                                   "marker: %s. Shader: %s\n",
                                   int(slot), int(k), int(id), device.m_buffers[id].info.name, ctx.LastMarker(),
                                   shaderName);
                }
            } else {
                const u32 id = entry.Value();
                if (!id || !device.m_textures.IsValidId(id) || device.m_textures[id].format == ~0u) {
                    if (FirstReport(ctx, Site::RwEntry, name, entry.Value()))
                        tqLogError("Todo",
                                   "RwTexList %s slot %d contains a %s textureId (%d) at offset %d. Last marker: %s. "
                                   "Shader: %s\n",
                                   name, int(slot), id ? "RELEASED" : "NULL", int(id), int(k), ctx.LastMarker(),
                                   shaderName);
                } else if (!(view = device.m_textures[id].uav)) {
                    if (FirstReport(ctx, Site::RwEntry, name, entry.Value()))
                        tqLogError("Todo",
                                   "RwTexList slot %d contains a NON-BINDABLE texture at offset %d (ID %d, %s). Last "
                                   "marker: %s. Shader: %s\n",
                                   int(slot), int(k), int(id), device.m_textures[id].name, ctx.LastMarker(),
                                   shaderName);
                }
            }
            // Null is stored and counted in the range too, so a bad entry displaces the view that
            // was bound there before.
            uavStaging[reg] = view;
            lo = std::min(lo, reg);
            hi = std::max(hi, reg + 1);
        }
    }
    if (targets.resetCounters && !hi) {
        // A counter reset with nothing new still rebinds every provided view.
        for (u32 reg = 0; reg < 8; ++reg)
            if (uavStaging[reg]) {
                lo = std::min(lo, reg);
                hi = std::max(hi, reg + 1);
            }
    }
    if (!hi) return true;
    UINT counts[8];
    // D3D11 takes ~0 as keeping the hidden counter of an append or counter buffer, and other
    // values as its new count, so 0 starts it afresh.
    const UINT initial = targets.resetCounters ? 0u : ~0u;
    // The request is used up by one bind; without this each later call would bind again and clear
    // the counters.
    targets.resetCounters = 0;
    for (UINT& c : counts) c = initial;
    if (graphics) {
        GpuContextD11& g = static_cast<GpuContextD11&>(ctx);
        // Render targets and unordered access views share one set of output slots in the graphics
        // pipeline. With 2 targets bound, views may start at register 2 at the earliest.
        if (lo < g.cache.numRenderTargets) {
            if (FirstReport(ctx, Site::RwStart, shaderName, lo))
                tqLogError("Assert", "csStartReg >= gfx.numRenderTargets (%u < %u). Last marker: %s. Shader: %s\n", lo,
                           g.cache.numRenderTargets, ctx.LastMarker(), shaderName);
            std::memset(rwIds, 0xFF, 16);  // nothing was bound: try again next time
            return false;
        }
        // This call replaces targets and depth view along with the unordered access views, so the
        // current ones are passed again to keep them bound.
        ctx.context->OMSetRenderTargetsAndUnorderedAccessViews(g.cache.numRenderTargets, g.cache.renderTargets,
                                                               g.cache.depthView, lo, hi - lo, uavStaging + lo, counts);
    } else {
        ctx.context->CSSetUnorderedAccessViews(lo, hi - lo, uavStaging + lo, counts);
    }
    return true;
}

}  // namespace tavik::gx::submit
