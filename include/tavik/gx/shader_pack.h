#pragma once
// Shader packs (".fxp"): every compiled program of a group of effects and
// the reflection the engine binds them by. Two blobs: the reflection blob,
// kept and rewritten in place while the pack is loaded, and the code blob
// of {u32 size, bytecode} records, read only while the pack is acquired.
//
// The reflection blob is outside data: Acquire checks all of it (offsets,
// counts, indices, id patches, code records, and that nothing it rewrites
// overlaps anything it reads) before it changes a byte. Afterwards the
// views below follow its offsets without further checks.
#include "tavik/core/blob/asset_factory.h"
#include "tavik/core/thread/futex.h"
#include "tavik/core/typeinfo.h"
#include "tavik/gx/gpu_ids.h"
#include "tavik/gx/gpu_pool.h"
#include "tavik/gx/shader_ids.h"

class IUnknown;
class ID3D11Device;

namespace tavik::gx {

class GpuDevice;
struct StateGroup;

// Self-relative blob references.
template <class T>
struct List {
    u32 count;

    const T* Items() const { return reinterpret_cast<const T*>(this + 1); }
    T* Items() { return reinterpret_cast<T*>(this + 1); }
    // Null (reported) past the end.
    const T* At(u32 i) const { return tqVerifyMsg(i < count, "i < count") ? Items() + i : nullptr; }
};
template <class T>
struct ListOffset {
    s32 offset;

    const List<T>* Get() const { return reinterpret_cast<const List<T>*>(reinterpret_cast<const u8*>(this) + offset); }
    List<T>* Get() { return reinterpret_cast<List<T>*>(reinterpret_cast<u8*>(this) + offset); }
};
template <class T>
struct ArrayOffset {
    s32 offset;

    const T* Get() const { return reinterpret_cast<const T*>(reinterpret_cast<const u8*>(this) + offset); }
    T* Get() { return reinterpret_cast<T*>(reinterpret_cast<u8*>(this) + offset); }
};

}  // namespace tavik::gx

// The records of the reflection blob as they lie in it.
namespace tavik::internal {

using gx::ArrayOffset;
using gx::ComputeBinding;
using gx::List;
using gx::ListOffset;
using gx::OptionMask;
using gx::PointerSlot;
using gx::ShaderBinding;
using gx::StringOffset;

struct Permutation {
    u32 features;     // option bits the permutation needs
    u32 programsIdx;  // into the pack's ShaderBinding or ComputeBinding list
};
struct Pass {
    u32 reserved;
    StringOffset name;
    ListOffset<Permutation> permutations;  // by non-increasing feature count
};
static_assert(sizeof(Pass) == 16);

struct VariableInfo {
    u16 offset;  // bytes [offset, offset + factor1 * factor2) of the buffer
    u16 factor1;
    u8 type;  // 0..3: 1 to 4 floats, 4: 4x4 float matrix, above: not floats
    u8 reserved;
    u16 factor2;
    StringOffset name;

    u32 End() const { return u32(offset) + u32(factor1) * factor2; }
};
static_assert(sizeof(VariableInfo) == 16);

struct CBuffer {
    u16 slot;  // below 14
    u16 reserved0;
    StringOffset name;
    u16 id;  // ConstantBufferId, set by an id patch
    u16 reserved1;
    ListOffset<VariableInfo> variables;
};
static_assert(sizeof(CBuffer) == 20);

struct VariableLookup {
    u16 cbufferIdx;
    u16 variableIdx;
};
struct TexSlot {
    u8 reserved0[2];
    u8 offset;  // element of the resource list
    u8 reserved1;
    StringOffset name;
};
static_assert(sizeof(TexSlot) == 12);
struct ResList {
    u8 slot;  // below 8
    u8 reserved[2];
    u8 numTextures;
    StringOffset name;
    ArrayOffset<TexSlot> textures;
};
static_assert(sizeof(ResList) == 16);
struct TextureLookup {
    u16 resListIdx;
    u16 textureIdx;
};

struct Option {
    StringOffset name;
    u32 mask;
    u16 shift;  // below 32 in a loaded pack
    u16 reserved;
    s32 minimum;
    s32 maximum;

    // Stores (clamp(v) - minimum) << shift under mask into options.
    void Apply(s32 v, OptionMask& options) const;
};
static_assert(sizeof(Option) == 24);

struct TagEntry {
    StringOffset key;
    StringOffset value;
};

struct IdPatchItem {
    s32 destination;  // both relative to their own field, both negative
    s32 source;
};

struct Technique {
    u32 reserved0;
    PointerSlot state;  // file: u32 offset in the state-group block; loaded: StateGroup*
    ListOffset<Pass> passes;
    ListOffset<CBuffer> cbuffers;
    u32 reserved1;
    ListOffset<ResList> resLists;
    ListOffset<ResList> rwResLists;
    u32 reserved2[2];
    ListOffset<StringOffset> variableNames;  // sorted by hash
    ArrayOffset<VariableLookup> variableLookups;
    ListOffset<StringOffset> textureNames;  // sorted by hash
    ArrayOffset<TextureLookup> textureLookups;
    ListOffset<Option> options;
    u32 reserved3[2];
    ListOffset<TagEntry> tags;  // sorted by key hash
    u32 reserved4;
};
static_assert(sizeof(Technique) == 76);

// The reflection blob's header. Program lists hold an 8-byte slot per
// program: the code record's offset in the file, the shader object once
// loaded. The constant-buffer list holds offsets of in-place records in
// the file and their ids (u32 each) once loaded.
struct ShaderPackBlob {
    u32 nameHash;
    ListOffset<PointerSlot> programs[6];  // by ProgramType
    u32 numComputeTechniques;
    ArrayOffset<Technique> computeTechniques;
    ArrayOffset<StringOffset> computeTechniqueNames;  // sorted by hash
    ListOffset<ComputeBinding> computeBindings;
    u32 numGraphicsTechniques;
    ArrayOffset<Technique> graphicsTechniques;
    ArrayOffset<StringOffset> graphicsTechniqueNames;  // sorted by hash
    ListOffset<ShaderBinding> shaderBindings;
    ListOffset<u32> cbuffers;
    u32 reserved0;
    ListOffset<IdPatchItem> idPatches;
    s32 stateGroups;  // self-relative: the serialized state-group block
    u32 reserved1[2];

    // The first permutation of the pass whose features are all in value; -1
    // when there is none (or the pass does not exist).
    s32 SelectGraphicsProgramsIndex(u32 techniqueIdx, u32 passIdx, u32 value) const;
    s32 SelectComputeProgramsIndex(u32 techniqueIdx, u32 passIdx, u32 value) const;
};
static_assert(sizeof(ShaderPackBlob) == 84);

}  // namespace tavik::internal

namespace tavik::gx {

// The records lookups hand out.
using VariableInfo = ::tavik::internal::VariableInfo;
using TexSlot = ::tavik::internal::TexSlot;
using ShaderOption = ::tavik::internal::Option;
using ShaderPass = ::tavik::internal::Pass;

// The index of name among count names sorted by hash; -1 when absent. Every
// entry of a colliding hash is compared.
s32 TechniqueIndex(const StringOffset* names, u32 count, const char* name, u32 hash);

class ResList : public ::tavik::internal::ResList {
public:
    // Null (reported) past numTextures.
    const TexSlot* Textures(u32 i) const;
};

class CBuffer : public ::tavik::internal::CBuffer {
public:
    u32 NumVariables() const { return variables.Get()->count; }
    const VariableInfo* Variables(u32 i) const { return variables.Get()->At(i); }
};

// A technique of a loaded pack; valid while the pack is.
class Technique : public ::tavik::internal::Technique {
public:
    struct Variable {
        const VariableInfo* variable;
        const CBuffer* cbuffer;
    };
    struct Texture {
        const TexSlot* texture;
        const ResList* resList;
    };

    // The tag's value text; null without it.
    const char* Tag(const char* key) const;
    // Both null when absent.
    Variable FindVariable(const char* name, u32 hash) const;
    Texture FindTexture(const char* name, u32 hash) const;
    // Null (reported) when absent.
    const ResList* FindResourceList(const char* name) const;
    const ResList* FindRwResourceList(const char* name) const;
    // Null when absent.
    const CBuffer* FindCBuffer(const char* name) const;
    const ShaderOption* FindOption(const char* name) const;

    u32 NumPasses() const { return passes.Get()->count; }
    const ShaderPass* Passes(u32 i) const { return passes.Get()->At(i); }
    u32 NumCBuffers() const { return cbuffers.Get()->count; }
    const CBuffer* CBuffers(u32 i) const { return static_cast<const CBuffer*>(cbuffers.Get()->At(i)); }
    const StateGroup* State() const { return state.Get<const StateGroup>(); }
};

// The header of a loaded pack.
class ShaderPackInfo : public ::tavik::internal::ShaderPackBlob {
public:
    // Lower-case names; -1 when absent.
    s32 GraphicsTechniqueIndex(const char* name) const;
    s32 ComputeTechniqueIndex(const char* name) const;
    // Null (reported) for an index past the count.
    const Technique* GraphicsTechniques(u32 idx) const;
    const Technique* ComputeTechniques(u32 idx) const;
    const StateGroup* GraphicsTechniqueState(u32 idx) const;
    const StateGroup* ComputeTechniqueState(u32 idx) const;
    // The technique's name text.
    const char* GraphicsTechniqueName(u32 idx) const;
    const char* ComputeTechniqueName(u32 idx) const;
    // The constant-buffer ids the pack made, in list order.
    u32 NumConstantBuffers() const { return cbuffers.Get()->count; }
    ConstantBufferId ConstantBuffers(u32 i) const;
};

// The handle of a loaded pack's asset; its data is the pool slot + 1.
class ShaderPackAsset {
public:
    ShaderPackAsset() = default;
    explicit ShaderPackAsset(AssetStorage* asset) : m_asset(asset) {}

    AssetStorage* Storage() const { return m_asset; }
    // -1 while not loaded and for a refused pack.
    s32 Slot() const;
    // Null (reported) without a loaded pack.
    const ShaderPackInfo* Reflect(GpuDevice& device) const;

private:
    AssetStorage* m_asset = nullptr;
};

enum class ProgramType : u32 { Pixel = 0, Vertex = 1, Hull = 2, Domain = 3, Geometry = 4, Compute = 5 };

// The device's loaded packs: at most 4 slots; a pack's slot is the pack part
// of its ids.
class ShaderPackPool : public BlobFactory<ShaderPackPool> {
public:
    ShaderPackPool(GpuDevice& device, Scope& scope, u32 maxPacks);
    ~ShaderPackPool();
    ShaderPackPool(const ShaderPackPool&) = delete;
    ShaderPackPool& operator=(const ShaderPackPool&) = delete;

    // The shader of the code record {u32 size, bytecode} at codeOffset of
    // the code blob; null when the kit refuses it, for an empty pixel
    // program (no call), and for a record outside the blob (logged).
    static IUnknown* Create(ProgramType type, u32 codeOffset, const u8* gpuBlob, u32 gpuBlobSize, ID3D11Device* device);

    // Checks the pack whole, then makes its programs, constant buffers and
    // technique state groups and takes a slot. blobs[0] is rewritten and
    // must stay valid until Release; blobs[1] is only read. -1 for a damaged
    // pack (an ERROR line on channel "Asset") or a full pool.
    s32 Acquire(u32 numBlobs, void* const* blobs, const u32* sizes, const char* name = nullptr);
    // Lets go of everything Acquire made, and the slot.
    void Release(s32 slot);
    // Releases what is still acquired (device shutdown).
    void ReleaseAll();

    // The asset factory: both blobs are kept with the asset; the asset's
    // data is slot + 1, null for a refused pack. The technique state groups
    // are built when the scope resolves, once the stream formats loaded
    // beside the pack are in; until then the techniques have none.
    static void* OnAllocate(u32 numBlobs, u32 index, u32 size, BlobLoadContext* context, u32 workerIndex);
    void* Acquire(u32 numBlobs, void* const* blobs, const u32* sizes, BlobLoadContext* context);
    static bool OnResolve(void* factory, void* data);
    // Requests a pack; its loads complete on the GPU thread
    // (GpuResourceThread), whichever worker asks.
    ShaderPackAsset Load(AssetScope& scope, AssetName name);
    static s32 SlotOf(const void* data) { return data ? s32(reinterpret_cast<uintptr_t>(data) - 1) : -1; }

    // The pack in a slot; null (reported) for a slot that holds none.
    const ShaderPackInfo* Info(s32 slot) const;
    // The slot of the first loaded pack with that name hash; -1 for none.
    s32 FindPack(u32 nameHash);
    u32 NumPacks() const { return m_slots.Count(); }

private:
    // A pack whose technique groups are not built yet: their offsets in
    // the state-group block (graphics, then compute), taken out of the
    // techniques so a technique reads a null group until then.
    struct PendingGroups {
        u32* offsets = nullptr;
        u32 blobSize = 0;
        u32 stateBlock = 0;
        const char* name = nullptr;
        bool pending = false;
    };

    s32 Acquire(u32 numBlobs, void* const* blobs, const u32* sizes, const char* name, bool deferGroups);
    // Builds a slot's pending technique groups; false (logged, every group
    // null) when one is refused.
    bool BuildGroups(s32 slot);
    void DropPending(s32 slot);

    GpuDevice& m_device;
    PoolBase<1> m_slots;
    ::tavik::internal::ShaderPackBlob** m_packs;  // by slot; written before the slot is published
    PendingGroups* m_pending;                     // by slot; owned by whoever acquires or releases it
    Futex m_lock;                                 // the slots and their walk
};

}  // namespace tavik::gx

tqTYPE_NAME(tavik::gx::ShaderPackPool, "class tavik::ShaderPackPool");
