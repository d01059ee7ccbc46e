// Stream-format packs: checked whole by the blob reader, then one input
// layout per (stream format, vertex format) made against the pack's fake
// vertex shader. Layouts live in the pool's own records, so nothing the file
// says can make the pool write into blob 0.
#include "gx/gpu_stream_formats_d11.h"

#include <cstring>

#include "tavik/core/blob/blob_reader.h"
#include "tavik/core/heap.h"
#include "tavik/core/interned_names.h"
#include "tavik/core/log.h"
#include "tavik/core/memory_tags.h"
#include "tavik/core/profile.h"
#include "tavik/gx/stream_format_pack.h"

namespace tavik::gx {

namespace {

// What Acquire learns of a format while checking blob 0.
struct FormatPlan {
    u32 record;  // position in blob 0
    // Position in blob 1 of n words, one per vertex format.
    u32 layoutTable;
    // At most 0x2000, so an index fits the 13 bits an input layout id has for it.
    u16 n;
};

// A checked layout table entry in blob 1.
struct LayoutPlan {
    u32 descriptor;  // position of the element count
    u32 elements;
    u32 shader;  // position of the length word
    u32 shaderLength;
};

bool Fail(const char* name, const char* what) {
    ReportBadBlob(name, what);
    return false;
}

}  // namespace

// maxPacks is held between 1 and sfmt::kMaxPacks, as an id has only three bits for slot + 1.
// m_packs takes its size from m_slots, which must therefore be declared before it.
StreamAssemblerPoolD11::StreamAssemblerPoolD11(ID3D11Device* device, Scope& scope, u32 maxPacks)
    : m_device(device),
      m_factoryWorkers(TaskSection::ForCurrentWorker().WorkersUsed()),
      m_slots(scope, maxPacks < 1 ? 1 : (maxPacks > sfmt::kMaxPacks ? sfmt::kMaxPacks : maxPacks)),
      m_packs(scope.New<Pack[]>(m_slots.Capacity())) {}

StreamAssemblerPoolD11::~StreamAssemblerPoolD11() { tqAssert(!m_lock.dbg_IsLocked()); }

// Checks blob 0, patches string addresses into blob 1, makes the layouts and only then takes a
// slot, so a refused pack never becomes visible. Blob 1 must be writable. Blob 0 must outlive the
// pack, since vertexFormatNames points into it. Returns the slot, or -1 with everything allocated
// here given back.
s32 StreamAssemblerPoolD11::Acquire(u32 numBlobs, void* const* blobs, const u32* sizes, const char* name) {
    tqPROFILE_ZONE("StreamAssemblerPoolD11_Acquire");
    if (numBlobs != 2 || !blobs || !sizes || !blobs[0] || !blobs[1] || sizes[0] < sfmt::kMinBlobSize ||
        sizes[1] < sfmt::kMinBlobSize) {
        Fail(name, "a stream-format pack is two blobs of at least 8 bytes");
        return -1;
    }
    const BlobReader b0{static_cast<const u8*>(blobs[0]), sizes[0]};
    u8* temp = static_cast<u8*>(blobs[1]);
    const BlobReader b1{temp, sizes[1]};

    // Blob 0: the formats, their names and their layout tables' places.
    const u32 count = b0.Word(4);
    u64 hashes = 0;
    // Ids hold 16 bits of format index and 13 of vertex format.
    if (count > 0x10000 || !b0.FitsArray(8, count, 4) ||
        (count && (!b0.Offset(0, &hashes) || !b0.SortedHashes(hashes, count)))) {
        Fail(name, "format table");
        return -1;
    }
    // 64 bits wide: 0x10000 formats of 0x2000 vertex formats would make 2^29 layouts, whose
    // pointers alone take 2^32 bytes.
    u64 totalLayouts = 0;
    // One element more than count, so an empty pack still asks for a non-empty block.
    FormatPlan* plans =
        static_cast<FormatPlan*>(AlignedMalloc(sizeof(FormatPlan) * (u64(count) + 1), 8, memory_tags::kGX));
    auto freePlans = [&] { AlignedFree(plans); };
    for (u32 i = 0; i < count; ++i) {
        u64 record = 0, names = 0;
        if (!b0.Offset(8 + 4 * u64(i), &record) || !b0.Fits(record, sfmt::kFormatRecordSize)) {
            freePlans();
            Fail(name, "format record");
            return -1;
        }
        const u16 n = LoadUnaligned<u16>(b0.data + record);
        if (n > 0x2000 || !b0.FitsArray(record + sfmt::kFormatRecordSize, n, 4) ||
            !b1.FitsArray(b0.Word(record + 12), n, 4) ||
            (n && (!b0.Offset(record + 16, &names) || !b0.FitsArray(names, n, kStringRefSize)))) {
            freePlans();
            Fail(name, "vertex formats of a format");
            return -1;
        }
        // The names are only proved readable here; the text itself is not kept.
        for (u32 k = 0; k < n; ++k) {
            const char* text;
            if (!b0.StringRef(names + u64(k) * kStringRefSize, &text)) {
                freePlans();
                Fail(name, "vertex format name");
                return -1;
            }
        }
        plans[i] = {u32(record), b0.Word(record + 12), n};
        totalLayouts += n;
    }

    // Blob 1: the strings, the patches, then every descriptor and shader.
    u64 strings = 0, items = 0;
    u32 stringCount = 0, itemCount = 0;
    // Word 0 gives the place of the string count, and the string references start right after it:
    // with 0x100 in word 0, the count is at 0x100 and the references at 0x104. The patch count
    // follows the last reference, then the patch items. The sums are 64-bit so that they cannot
    // wrap.
    bool good = b1.Fits(0, 4) && b1.Fits(b1.Word(0), 4);
    if (good) {
        strings = u64(b1.Word(0)) + 4;
        stringCount = b1.Word(strings - 4);
        good = b1.FitsArray(strings, stringCount, kStringRefSize);
    }
    if (good) {
        items = strings + u64(stringCount) * kStringRefSize + 4;
        good = b1.Fits(items - 4, 4) && b1.FitsArray(items, itemCount = b1.Word(items - 4), sfmt::kPatchItemSize);
    }
    const char** texts =
        good ? static_cast<const char**>(AlignedMalloc(sizeof(char*) * (u64(stringCount) + 1), 8, memory_tags::kGX))
             : nullptr;
    for (u32 s = 0; good && s < stringCount; ++s) {
        u32 length = 0;
        good = b1.StringRef(strings + u64(s) * kStringRefSize, &texts[s], &length) && length != 0;
    }
    // An item is a destination and a string index; the string's address is written over the 8
    // bytes at the destination. This has to precede the descriptor checks below, which then test
    // the bytes as they stand after patching.
    for (u32 k = 0; good && k < itemCount; ++k) {
        const u32 dest = b1.Word(items + u64(k) * sfmt::kPatchItemSize);
        const u32 source = b1.Word(items + u64(k) * sfmt::kPatchItemSize + 4);
        good = source < stringCount && b1.Fits(dest, 8);
        if (good) StoreUnaligned(temp + dest, texts[source]);
    }
    if (!good) {
        AlignedFree(texts);
        freePlans();
        Fail(name, "string patches");
        return -1;
    }

    // The pool's record: formats, then every layout pointer.
    const u64 bytes = sizeof(Format) * u64(count) + sizeof(ID3D11InputLayout*) * totalLayouts;
    // One block holds both arrays: if two formats have 3 and 2 vertex formats, the second one's
    // layouts start at pointer 3. It is zeroed because releaseLayouts may walk a half-built pack,
    // where it relies on zero counts and null pointers.
    auto* formats = static_cast<Format*>(AlignedMalloc(bytes ? bytes : 8, 16, memory_tags::kGX));
    std::memset(static_cast<void*>(formats), 0, bytes);
    auto** nextLayout = reinterpret_cast<ID3D11InputLayout**>(formats + count);
    Pack pack{count, formats};
    auto releaseLayouts = [](Pack& p) {
        for (u32 i = 0; i < p.count; ++i)
            for (u32 k = 0; k < p.formats[i].numVertexFormats; ++k)
                if (ID3D11InputLayout*& l = p.formats[i].layouts[k]) {
                    l->Release();
                    l = nullptr;
                }
    };
    for (u32 i = 0; good && i < count; ++i) {
        const FormatPlan& plan = plans[i];
        Format& f = formats[i];
        f.nameHash = b0.Word(hashes + 4 * u64(i));
        f.numVertexFormats = plan.n;
        f.firstStreams = b0.data[plan.record + 2];
        f.secondStreams = b0.data[plan.record + 3];
        f.vertexFormatNames = b0.data + plan.record + sfmt::kFormatRecordSize;
        f.layouts = nextLayout;
        nextLayout += plan.n;
        for (u32 k = 0; good && k < plan.n; ++k) {
            LayoutPlan l{};
            // Table entry k leads to a pair of positions, descriptor first and fake shader second.
            // The order of the && terms matters: a position is checked before the word at it is
            // read.
            const u32 pair = b1.Word(plan.layoutTable + 4 * u64(k));
            good = b1.Fits(pair, 8) && b1.Fits(l.descriptor = b1.Word(pair), 4) &&
                   b1.Fits(l.shader = b1.Word(pair + 4), 4);
            if (good) {
                l.elements = b1.Word(l.descriptor);
                l.shaderLength = b1.Word(l.shader);
                // kMaxElements is also the size of the local elements array, so this bound must
                // stay ahead of the copy.
                good = l.elements <= sfmt::kMaxElements &&
                       b1.FitsArray(u64(l.descriptor) + 4, l.elements, sfmt::kInputElementSize) &&
                       b1.Fits(u64(l.shader) + 4, l.shaderLength);
            }
            if (!good) {
                Fail(name, "layout table, descriptor or fake shader");
                break;
            }
            if (l.elements == 0) continue;  // no elements: nothing to make
            if (l.shaderLength == 0) {
                // The kit refuses a layout without bytecode to check it against.
                tqLogError("Asset", "%s: stream format %u, vertex format %u has no fake vertex shader: no layout\n",
                           name, i, k);
                continue;
            }
            // Elements sit at offsets 4 mod 8: copied into aligned storage,
            // and each name must be one of the pack's patched strings.
            D3D11_INPUT_ELEMENT_DESC elements[sfmt::kMaxElements];
            static_assert(sizeof(D3D11_INPUT_ELEMENT_DESC) == sfmt::kInputElementSize);
            std::memcpy(static_cast<void*>(elements), temp + l.descriptor + 4, u64(l.elements) * sizeof(elements[0]));
            // Addresses are compared, not text: a SemanticName has to equal one of the patched
            // string addresses, or CreateInputLayout would follow a pointer value taken from the
            // file.
            for (u32 e = 0; good && e < l.elements; ++e) {
                bool known = false;
                for (u32 s = 0; s < stringCount && !known; ++s) known = elements[e].SemanticName == texts[s];
                good = known;
            }
            if (!good) {
                Fail(name, "input element without a patched semantic name");
                break;
            }
            ID3D11InputLayout* layout = nullptr;
            const HRESULT hr =
                m_device->CreateInputLayout(elements, l.elements, temp + l.shader + 4, l.shaderLength, &layout);
            // A layout the device refuses costs only itself: its pointer stays null and the pack
            // still loads, whereas malformed data fails the whole pack.
            if (FAILED(hr) || !layout) {
                tqLogError("Asset", "%s: stream format %u, vertex format %u: CreateInputLayout failed (%s)\n", name, i,
                           k, HResultText(hr));
                layout = nullptr;
            }
            f.layouts[k] = layout;
        }
    }
    AlignedFree(texts);
    freePlans();
    if (!good) {
        // Layouts made before the bad entry are released while the block holding their pointers
        // still exists.
        releaseLayouts(pack);
        AlignedFree(formats);
        return -1;
    }

    s32 slot;
    {
        // Only the slot and the copy of the record need the lock; the slow device calls are
        // already done.
        FutexLock lock(m_lock);
        slot = m_slots.Alloc();
        if (slot >= 0) m_packs[slot] = pack;
    }
    if (slot < 0) {
        tqLogError("Asset", "%s: no room for another stream-format pack (%u loaded)\n", name, m_slots.Capacity());
        releaseLayouts(pack);
        AlignedFree(formats);
    }
    return slot;
}

void* StreamAssemblerPoolD11::OnAllocate(u32 numBlobs, u32 index, u32 size, BlobLoadContext* context, u32 workerIndex) {
    if (!tqVerifyMsg(context && context->scope && context->handle, "context")) return nullptr;
    // A file of another shape is outside data: nothing is read, and Acquire
    // refuses the pack.
    if (numBlobs != 2 || index > 1 || size < sfmt::kMinBlobSize) return kNoBlobBuffer;
    return AllocateForBlob(*context->scope, *context->handle, size, workerIndex, memory_tags::kGX);
}

void* StreamAssemblerPoolD11::Acquire(u32 numBlobs, void* const* blobs, const u32* sizes, BlobLoadContext* context) {
    const char* name = context && context->name ? context->name : "<stream formats>";
    const s32 slot = Acquire(numBlobs, blobs, sizes, name);
    // Slot + 1 keeps slot 0 apart from the null that means failure.
    return slot >= 0 ? reinterpret_cast<void*>(uintptr_t(slot) + 1) : nullptr;
}

namespace {
void ReleasePack(void* factory, void* data) {
    // Acquire gives null for a refused pack, and then there is nothing to release.
    if (data) static_cast<StreamAssemblerPoolD11*>(factory)->Release(StreamAssemblerPoolD11::SlotOf(data));
}
}  // namespace

AssetStorage* StreamAssemblerPoolD11::Load(AssetScope& scope, AssetName name) {
    AssetName kept;
    kept.name = name.name;
    kept.strName = InternName(name.strName);
    // The load gets this as its factory, the pointer ReleasePack casts back, and the worker set
    // recorded at construction, whichever worker calls Load.
    const AssetFactoryInfo info{TaskSection::FromMask(m_factoryWorkers),
                                &StreamAssemblerPoolD11::OnAllocate,
                                &BlobFactory<StreamAssemblerPoolD11>::OnBlobLoaded,
                                nullptr,
                                &ReleasePack,
                                0,
                                TypeName<StreamAssemblerPoolD11>::Get()};
    return scope.Load(kept, this, info);
}

// The record is taken out and its slot freed under the lock, then the layouts are released from
// the local copy. Ids carry no generation, so those of this pack must be dropped beforehand: a
// pack loaded later into the same slot would answer to them.
void StreamAssemblerPoolD11::Release(s32 slot) {
    Pack pack{};
    {
        FutexLock lock(m_lock);
        if (!tqVerifyMsg(slot >= 0 && m_slots.IsIndexValid(u32(slot)), "poolItem")) return;
        pack = m_packs[slot];
        m_packs[slot] = {};
        m_slots.Release(slot);
    }
    for (u32 i = 0; i < pack.count; ++i)
        for (u32 k = 0; k < pack.formats[i].numVertexFormats; ++k)
            if (pack.formats[i].layouts[k]) pack.formats[i].layouts[k]->Release();
    AlignedFree(pack.formats);
}

// Asks for the first slot afresh each round, as Release empties it, and leaves the lock before
// calling Release, which takes the same one. A pack still loaded here is logged as a leak.
void StreamAssemblerPoolD11::ReleaseAll() {
    for (;;) {
        s32 slot;
        {
            FutexLock lock(m_lock);
            slot = m_slots.First();
        }
        if (slot < 0) return;
        tqLogError("GpuDevice", "Leak detected: stream-format pack in slot %d\n", slot);
        Release(slot);
    }
}

// Bits 0 to 15 hold the format index, bits 16 to 18 the slot + 1. Slot 2, format 5 gives 3 << 16 |
// 5 = 0x30005; the + 1 keeps slot 0, format 0 from becoming 0.
u32 StreamAssemblerPoolD11::MakeId(u32 groupIdx, u32 formatIdx) {
    tqAssertMsg(((groupIdx + 1) & 0x7) == groupIdx + 1, "((groupIdx+1)&0x7) == groupIdx+1");
    tqAssertMsg((formatIdx & 0xFFFF) == formatIdx, "(formatIdx&0xFFFF) == formatIdx");
    return (formatIdx & 0xFFFF) | ((groupIdx + 1) & 0x7) << 16;
}

// Reverses MakeId: 0x30005 gives slot 2, format 5. Bits above 18 are ignored, and the outputs are
// not written when it returns false.
bool StreamAssemblerPoolD11::SplitId(u32 id, u32* groupIdx, u32* formatIdx) {
    if (!tqVerifyMsg(id != 0, "id != 0")) return false;
    const u32 group = (id >> 16) & 0x7;
    if (!tqVerifyMsg(group != 0, "groupIdx != 0")) return false;
    *groupIdx = group - 1;
    *formatIdx = id & 0xFFFF;
    return true;
}

// Returns the first match in the walk over the slots, so a hash present in two packs resolves to
// whichever pack the walk meets first.
u32 StreamAssemblerPoolD11::FindStreamFormat(u32 nameHash) {
    {
        FutexLock lock(m_lock);
        for (s32 slot = m_slots.First(); slot >= 0; slot = m_slots.Next(slot)) {
            const Pack& pack = m_packs[slot];
            for (u32 i = 0; i < pack.count; ++i)
                if (pack.formats[i].nameHash == nameHash) return MakeId(u32(slot), i);
        }
    }
    // A name no pack has is a data error of whatever asked for it.
    tqLogError("GpuDevice", "No loaded stream format has the name hash %08x\n", nameHash);
    return 0;
}

const StreamAssemblerPoolD11::Format* StreamAssemblerPoolD11::FormatOf(u32 streamFormatId) const {
    u32 group, index;
    // The mask drops the vertex format bits, so an input layout id works here as well. The pointer
    // returned below lies in the pack's own block and is good only until that pack is released.
    if (!SplitId(streamFormatId & 0x7FFFF, &group, &index)) return nullptr;
    if (!tqVerifyMsg(m_slots.IsIndexValid(group), "poolItem")) return nullptr;
    const Pack& pack = m_packs[group];
    if (!tqVerifyMsg(index < pack.count, "formatIdx < group.count")) return nullptr;
    return &pack.formats[index];
}

// Puts the matching position k into bits 19 to 31: 0x30005 with k = 2 gives 0x130005, and with k =
// 0 the result equals the stream format id. A vertex format the stream format does not list gives
// 0 without a log line.
u32 StreamAssemblerPoolD11::GetInputLayoutId(u32 streamFormatId, u32 vertexFormatName) {
    const Format* f = FormatOf(streamFormatId);
    if (!f) return 0;
    for (u32 k = 0; k < f->numVertexFormats; ++k)
        if (LoadUnaligned<u32>(f->vertexFormatNames + 4 * k) == vertexFormatName) {
            tqAssertMsg((k & 0x1FFF) == k, "(inputLayoutIdx&0x1FFF) == inputLayoutIdx");
            return (streamFormatId & 0x7FFFF) | (k & 0x1FFF) << 19;
        }
    return 0;
}

// Shifting out the low 19 bits gives k back: 0x130005 >> 19 = 2. A valid id can still give null,
// when its layout had no elements, had no fake shader or was refused by the device.
ID3D11InputLayout* StreamAssemblerPoolD11::GetInputLayout(u32 inputLayoutId) const {
    const Format* f = FormatOf(inputLayoutId & 0x7FFFF);
    const u32 k = inputLayoutId >> 19;
    if (!f || !tqVerifyMsg(k < f->numVertexFormats, "inputLayoutIdx < numVertexFormats")) return nullptr;
    return f->layouts[k];
}

// Unlike in FormatOf, a negative or empty slot is an ordinary case here and gives null without a
// failed check.
const StreamAssemblerPoolD11::Pack* StreamAssemblerPoolD11::PackAt(s32 slot) const {
    return slot >= 0 && m_slots.IsIndexValid(u32(slot)) ? &m_packs[slot] : nullptr;
}

bool StreamAssemblerPoolD11::GetStreamCounts(u32 streamFormatId, u32* first, u32* second) const {
    const Format* f = FormatOf(streamFormatId);
    if (!f) return false;
    *first = f->firstStreams;
    *second = f->secondStreams;
    return true;
}

}  // namespace tavik::gx
