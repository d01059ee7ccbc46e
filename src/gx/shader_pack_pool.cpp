// The device's shader packs: acquiring a checked pack (programs, constant
// buffers, id patches, technique state groups), releasing it, and loading
// packs as assets.
#include <cstdio>

#include "gx/gpu_device_d11.h"
#include "gx/shader_pack_check.h"
#include "tavik/core/interned_names.h"
#include "tavik/core/log.h"
#include "tavik/core/memory_tags.h"
#include "tavik/core/profile.h"
#include "tavik/gx/geometry_factory.h"
#include "tavik/gx/state_group.h"

namespace tavik::gx {

namespace rec = ::tavik::internal;

// Turns checked blobs into live packs, with the blob itself serving as the pack, so its memory
// must outlast the slot. Acquire checks first, then rewrites in place: programs, bindings,
// constant buffers, id patches; it sets the state-group offsets aside, publishes the pack in a
// slot and has BuildGroups make the groups. A direct call builds them at once, while an asset load
// leaves them to OnResolve. ReleaseProgress records how far this got, so ReleaseParts can serve
// failures and Release alike. m_lock covers slot allocation, slot release and the search by name.
ShaderPackPool::ShaderPackPool(GpuDevice& device, Scope& scope, u32 maxPacks)
    : m_device(device),
      m_slots(scope, maxPacks < 1 ? 1 : (maxPacks > kMaxShaderPacks ? kMaxShaderPacks : maxPacks)),
      m_packs(scope.New<rec::ShaderPackBlob*[]>(m_slots.Capacity())),
      m_pending(scope.New<PendingGroups[]>(m_slots.Capacity())) {}

// Packs still loaded are not released here; ReleaseAll does that.
ShaderPackPool::~ShaderPackPool() { tqAssert(!m_lock.dbg_IsLocked()); }

namespace {

// The order programs are made in.
constexpr ProgramType kCreateOrder[] = {ProgramType::Vertex,   ProgramType::Pixel,  ProgramType::Hull,
                                        ProgramType::Geometry, ProgramType::Domain, ProgramType::Compute};

// How far Acquire got, so a failure undoes exactly that much.
struct ReleaseProgress {
    bool programs = false;
    // Also the loop index in Acquire, so it counts only finished buffers: if buffer 2 cannot be
    // made, buffers 0 and 1 are released.
    u32 cbuffers = 0;
    bool groups = false;  // the technique slots hold groups or null, no longer offsets
};

// Each slot is nulled after its group is freed. When BuildGroups refuses a group it calls this,
// and a later Release comes here again for the same pack, which must not find the old pointers.
void FreeGroups(rec::ShaderPackBlob& pack) {
    auto free = [](rec::Technique* techniques, u32 count) {
        for (u32 i = 0; i < count; ++i) {
            AlignedFree(techniques[i].state.Get<StateGroup>());
            techniques[i].state.Set(nullptr);
        }
    };
    free(pack.graphicsTechniques.Get(), pack.numGraphicsTechniques);
    free(pack.computeTechniques.Get(), pack.numComputeTechniques);
}

void ReleaseParts(GpuDevice& device, rec::ShaderPackBlob& pack, const ReleaseProgress& done) {
    if (done.programs) {
        for (ProgramType type : kCreateOrder) {
            List<PointerSlot>* list = pack.programs[u32(type)].Get();
            for (u32 i = 0; i < list->count; ++i)
                if (IUnknown* p = list->Items()[i].Get<IUnknown>()) {
                    p->Release();
                    list->Items()[i].Set(nullptr);
                }
        }
    }
    List<u32>* cbuffers = pack.cbuffers.Get();
    for (u32 i = 0; i < done.cbuffers; ++i) {
        tqAssertMsg(cbuffers->Items()[i] != 0, "id != ConstantBufferId(0)");
        device.ReleaseConstantBuffer(ConstantBufferId(u16(cbuffers->Items()[i])));
    }
    if (done.groups) FreeGroups(pack);
}

// Replaces the program indices in the bindings with the pointers now in the program lists, so it
// must run after all programs are made, and only once: afterwards the slots hold pointers, not
// indices. A negative index becomes null. A missing compute or vertex program is logged but does
// not fail the pack.
void LinkBindings(rec::ShaderPackBlob& pack) {
    List<PointerSlot>* lists[6];
    for (u32 t = 0; t < 6; ++t) lists[t] = pack.programs[t].Get();
    auto program = [&](u32 type, s32 index) -> void* {
        return index < 0 ? nullptr : lists[type]->Items()[index].Get<void>();
    };
    List<ComputeBinding>* compute = pack.computeBindings.Get();
    for (u32 i = 0; i < compute->count; ++i) {
        ComputeBinding& b = compute->Items()[i];
        b.program.Set(program(u32(ProgramType::Compute), b.program.FileIndex()));
        if (!b.Program<void>())
            tqLogError("ComputeBinding", "%s failed to load/compile compute stage\n", b.name.Chars());
    }
    List<ShaderBinding>* graphics = pack.shaderBindings.Get();
    for (u32 i = 0; i < graphics->count; ++i) {
        ShaderBinding& b = graphics->Items()[i];
        for (u32 stage = 0; stage < 5; ++stage) b.programs[stage].Set(program(stage, b.programs[stage].FileIndex()));
        if (!b.Program<void>(ShaderStage::Vertex))
            tqLogError("ShaderBinding", "%s failed to load/compile vertex stage\n", b.name.Chars());
    }
}

// Each program named for the back end's log lines by the first technique
// and pass that use it: "pack/technique/pass stage".
void NamePrograms(const rec::ShaderPackBlob& pack, const char* packName) {
    static const char* const kStages[5] = {"pixel", "vertex", "hull", "domain", "geometry"};  // by ShaderStage
    auto name = [&](void* program, const rec::StringOffset& technique, const rec::Pass& pass, const char* stage) {
        if (!program) return;
        char text[256];
        // snprintf cuts the label at 255 characters, so long names shorten it rather than overrun
        // the buffer.
        std::snprintf(text, sizeof(text), "%s/%s/%s %s", packName, technique.Chars(), pass.name.Chars(), stage);
        d3d11shim::NameShader(static_cast<IUnknown*>(program), text);
    };
    const List<ShaderBinding>* graphics = pack.shaderBindings.Get();
    const List<ComputeBinding>* compute = pack.computeBindings.Get();
    auto each = [&](const rec::Technique* techniques, const rec::StringOffset* names, u32 count, bool isCompute) {
        for (u32 t = 0; t < count; ++t) {
            const List<rec::Pass>* passes = techniques[t].passes.Get();
            for (u32 p = 0; p < passes->count; ++p) {
                const rec::Pass& pass = passes->Items()[p];
                const List<rec::Permutation>* perms = pass.permutations.Get();
                for (u32 i = 0; i < perms->count; ++i) {
                    const u32 at = perms->Items()[i].programsIdx;
                    if (isCompute && at < compute->count) {
                        name(compute->Items()[at].Program<void>(), names[t], pass, "compute");
                    } else if (!isCompute && at < graphics->count) {
                        for (u32 stage = 0; stage < 5; ++stage)
                            name(graphics->Items()[at].Program<void>(ShaderStage(stage)), names[t], pass,
                                 kStages[stage]);
                    }
                }
            }
        }
    };
    each(pack.graphicsTechniques.Get(), pack.graphicsTechniqueNames.Get(), pack.numGraphicsTechniques, false);
    each(pack.computeTechniques.Get(), pack.computeTechniqueNames.Get(), pack.numComputeTechniques, true);
}

}  // namespace

s32 ShaderPackPool::Acquire(u32 numBlobs, void* const* blobs, const u32* sizes, const char* name) {
    return Acquire(numBlobs, blobs, sizes, name, false);
}

// Returns the slot, or -1 with everything made so far undone. The blob is not restored after a
// failure past the checks, so it cannot be handed in a second time.
s32 ShaderPackPool::Acquire(u32 numBlobs, void* const* blobs, const u32* sizes, const char* name, bool deferGroups) {
    tqPROFILE_ZONE("ShaderPackPool_Acquire");
    if (!name) name = "<shader pack>";
    if (numBlobs == 0 || numBlobs > 2 || !blobs || !sizes || !blobs[0]) {
        ReportBadBlob(name, "a shader pack is one or two blobs");
        return -1;
    }
    u8* blob = static_cast<u8*>(blobs[0]);
    const u8* code = numBlobs == 2 ? static_cast<const u8*>(blobs[1]) : nullptr;
    const u32 codeSize = code ? sizes[1] : 0;
    ShaderPackPlan plan{};
    if (!CheckShaderPack(blob, sizes[0], code, codeSize, name, &plan)) return -1;
    {
        // Opened here only to have a bad block refused while the pack is still unchanged;
        // BuildGroups opens it again for use.
        SerializedStateBlock block;
        if (!block.Open(blob, sizes[0], plan.stateBlock, name)) return -1;
    }

    // From here on the pack is rewritten in place.
    auto& pack = *reinterpret_cast<rec::ShaderPackBlob*>(blob);
    ReleaseProgress done;
    ID3D11Device* native = static_cast<GpuDeviceD11&>(m_device).m_device;
    for (ProgramType type : kCreateOrder) {
        List<PointerSlot>* list = pack.programs[u32(type)].Get();
        for (u32 i = 0; i < list->count; ++i) {
            PointerSlot& slot = list->Items()[i];
            slot.Set(Create(type, u32(slot.FileIndex()), code, codeSize, native));
        }
    }
    // Set only when the loop is through: before that, some slots still hold code positions, which
    // ReleaseParts would take for pointers.
    done.programs = true;
    LinkBindings(pack);
    NamePrograms(pack, name);

    List<u32>* cbuffers = pack.cbuffers.Get();
    for (; done.cbuffers < cbuffers->count; ++done.cbuffers) {
        u32& entry = cbuffers->Items()[done.cbuffers];
        // The entry is an offset from its own address: one at position 400 holding 112 leads to
        // the record at 512. It must be read before the id overwrites it below.
        auto* record = reinterpret_cast<ConstantBufferNative*>(reinterpret_cast<u8*>(&entry) + s32(entry));
        const ConstantBufferId id = m_device.CreateConstantBuffer(record);
        if (!id.IsValid()) {
            tqLogError("Asset", "%s: constant buffer %u not made\n", name, done.cbuffers);
            ReleaseParts(m_device, pack, done);
            return -1;
        }
        entry = id.Value();
    }
    // Checked: each source is a list entry (now an id), each destination a
    // technique's constant-buffer id.
    List<rec::IdPatchItem>* patches = pack.idPatches.Get();
    // Must follow the loop above, since a source entry is an offset until its buffer is made and
    // would be copied as if it were an id.
    for (u32 i = 0; i < patches->count; ++i) {
        rec::IdPatchItem& item = patches->Items()[i];
        u8* destination = reinterpret_cast<u8*>(&item.destination) + item.destination;
        const u8* source = reinterpret_cast<const u8*>(&item.source) + item.source;
        StoreUnaligned(destination, LoadUnaligned<u32>(source));
    }

    // The group offsets move out of the techniques, so a technique never
    // reads an offset as a group.
    const u32 numGroups = pack.numGraphicsTechniques + pack.numComputeTechniques;
    // Null when the pack has no techniques; the loops in take then run zero times and never touch
    // it.
    u32* offsets = numGroups ? static_cast<u32*>(AlignedMalloc(u64(numGroups) * 4, 4, memory_tags::kGX)) : nullptr;
    u32 n = 0;
    // Offsets are stored with graphics techniques first and compute after, under one running
    // index. BuildGroups consumes them in the same order, so the two must change together.
    auto take = [&](rec::Technique* techniques, u32 count) {
        for (u32 i = 0; i < count; ++i) {
            offsets[n++] = LoadUnaligned<u32>(techniques[i].state.bytes);
            techniques[i].state.Set(nullptr);
        }
    };
    take(pack.graphicsTechniques.Get(), pack.numGraphicsTechniques);
    take(pack.computeTechniques.Get(), pack.numComputeTechniques);
    done.groups = true;

    s32 slot;
    {
        FutexLock lock(m_lock);
        slot = m_slots.Alloc();
        // Stored under the same lock as the slot's allocation, because FindPack reads m_packs for
        // every slot it visits.
        if (slot >= 0) m_packs[slot] = &pack;
    }
    if (slot < 0) {
        tqLogError("Asset", "%s: no room for another shader pack (%u loaded)\n", name, m_slots.Capacity());
        AlignedFree(offsets);
        ReleaseParts(m_device, pack, done);
        return -1;
    }
    m_pending[slot] = PendingGroups{offsets, sizes[0], plan.stateBlock, name, true};
    if (deferGroups || BuildGroups(slot)) return slot;
    Release(slot);
    return -1;
}

// Makes the state groups from the offsets Acquire set aside, and returns true at once when none
// are pending. It needs the constant-buffer list to hold ids already, as the groups are unpacked
// against it.
bool ShaderPackPool::BuildGroups(s32 slot) {
    PendingGroups& p = m_pending[slot];
    if (!p.pending) return true;
    rec::ShaderPackBlob& pack = *m_packs[slot];
    // The technique references may name this pack, so it is published first.
    SerializedStateBlock block;
    bool good = block.Open(&pack, p.blobSize, p.stateBlock, p.name);
    List<u32>* cbuffers = pack.cbuffers.Get();
    const ArrayView<const u32> ids(cbuffers->Items(), cbuffers->count);
    u32 n = 0;
    auto build = [&](rec::Technique* techniques, u32 count) {
        for (u32 i = 0; good && i < count; ++i) {
            StateGroupDescriptor desc;
            StateGroup* group = nullptr;
            // The group is built only if unpacking returned nonzero. The first failure clears
            // good, which ends this loop and keeps the compute one from starting.
            good = SerializedStateGroup::UnpackToDescriptor(p.offsets[n++], desc, ids, {}, {}, block, m_device) != 0 &&
                   (group = BuildStateGroup(nullptr, desc)) != nullptr;
            if (good) techniques[i].state.Set(group);
        }
    };
    build(pack.graphicsTechniques.Get(), pack.numGraphicsTechniques);
    build(pack.computeTechniques.Get(), pack.numComputeTechniques);
    // Groups already made are freed, but the slot and the rest of the pack stay. The caller
    // decides what follows: Acquire releases the pack, OnResolve keeps it.
    if (!good) {
        tqLogError("Asset", "%s: a technique's state group was refused\n", p.name);
        FreeGroups(pack);
    }
    // The offsets go on success and failure alike, so the groups get a single attempt.
    DropPending(slot);
    return good;
}

void ShaderPackPool::DropPending(s32 slot) {
    AlignedFree(m_pending[slot].offsets);
    m_pending[slot] = PendingGroups{};
}

void ShaderPackPool::Release(s32 slot) {
    rec::ShaderPackBlob* header = nullptr;
    {
        FutexLock lock(m_lock);
        if (!tqVerifyMsg(slot >= 0 && m_slots.IsIndexValid(u32(slot)), "poolItem")) return;
        header = m_packs[slot];
        m_packs[slot] = nullptr;
        m_slots.Release(slot);
    }
    DropPending(slot);
    if (!tqVerifyMsg(header, "header")) return;
    ReleaseProgress all;
    all.programs = true;
    // A pack gets a slot only after all its buffers are made, so every entry is an id by now.
    all.cbuffers = header->cbuffers.Get()->count;
    // Holds for a pack whose groups were never built too, because Acquire had already nulled the
    // technique slots.
    all.groups = true;
    ReleaseParts(m_device, *header, all);
}

// Starts again from the first slot each time, as Release empties the one just found. The lock is
// dropped before that call, since Release takes it itself.
void ShaderPackPool::ReleaseAll() {
    for (;;) {
        s32 slot;
        {
            FutexLock lock(m_lock);
            slot = m_slots.First();
        }
        if (slot < 0) return;
        tqLogError("GpuDevice", "Leak detected: shader pack in slot %d\n", slot);
        Release(slot);
    }
}

// The returned info is the blob itself seen as another type, so it is valid only while the pack
// stays loaded. A bad slot is reported and gives null.
const ShaderPackInfo* ShaderPackPool::Info(s32 slot) const {
    if (!tqVerifyMsg(slot >= 0 && m_slots.Dbg_ValidateIndex(u32(slot)), "poolItem")) return nullptr;
    return static_cast<const ShaderPackInfo*>(m_packs[slot]);
}

// Gives -1 when no pack has the hash; if two share it, the first in slot order wins.
s32 ShaderPackPool::FindPack(u32 nameHash) {
    FutexLock lock(m_lock);
    for (s32 slot = m_slots.First(); slot >= 0; slot = m_slots.Next(slot))
        if (m_packs[slot]->nameHash == nameHash) return slot;
    return -1;
}

// Null is kept for a call without a scope or handle; a file of the wrong shape gets kNoBlobBuffer
// instead.
void* ShaderPackPool::OnAllocate(u32 numBlobs, u32 index, u32 size, BlobLoadContext* context, u32 workerIndex) {
    if (!tqVerifyMsg(context && context->scope && context->handle, "context")) return nullptr;
    // A file of another shape is outside data: nothing is read, and Acquire
    // refuses the pack. Both blobs stay with the asset, so a load that fails
    // after allocation leaks neither.
    if (numBlobs == 0 || numBlobs > 2 || index >= numBlobs || size == 0) return kNoBlobBuffer;
    return AllocateForBlob(*context->scope, *context->handle, size, workerIndex, memory_tags::kGX);
}

void* ShaderPackPool::Acquire(u32 numBlobs, void* const* blobs, const u32* sizes, BlobLoadContext* context) {
    const char* name = context && context->name ? context->name : "<shader pack>";
    // A failed load arrives with no blobs.
    if (numBlobs == 0) {
        tqLogError("Asset", "%s: shader pack not loaded\n", name);
        return nullptr;
    }
    const s32 slot = Acquire(numBlobs, blobs, sizes, name, true);
    // The asset's data is the slot plus 1, so slot 0 becomes 1 and null still means failure.
    // SlotOf has to undo exactly this.
    return slot >= 0 ? reinterpret_cast<void*>(uintptr_t(slot) + 1) : nullptr;
}

bool ShaderPackPool::OnResolve(void* factory, void* data) {
    // A refused group leaves the pack with null groups: it stays loaded and
    // resolved, as its asset's data already names its slot.
    if (data) static_cast<ShaderPackPool*>(factory)->BuildGroups(SlotOf(data));
    return true;
}

namespace {
void ReleaseShaderPack(void* factory, void* data) {
    if (data) static_cast<ShaderPackPool*>(factory)->Release(ShaderPackPool::SlotOf(data));
}
}  // namespace

ShaderPackAsset ShaderPackPool::Load(AssetScope& scope, AssetName name) {
    AssetName kept;
    kept.name = name.name;
    kept.strName = InternName(name.strName);
    const AssetFactoryInfo info{
        GpuResourceThread(&m_device),
        &ShaderPackPool::OnAllocate,
        &BlobFactory<ShaderPackPool>::OnBlobLoaded,
        &ShaderPackPool::OnResolve,
        &ReleaseShaderPack,
        0,
        TypeName<ShaderPackPool>::Get()};
    return ShaderPackAsset(scope.Load(kept, this, info));
}

}  // namespace tavik::gx
