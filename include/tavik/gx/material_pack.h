#pragma once
// Material packs (".mat"): one blob holding every material of a model. Each
// material names its shader technique and pass mask and carries a
// serialized state group; the pack links the shader packs (and textures)
// the materials use. Offsets are self-relative (List, ListOffset,
// ArrayOffset, StringOffset of shader packs).
//
// The blob passes through three layouts: as stored, acquired (links hold
// asset pointers) and resolved (items hold built state groups). It is
// outside data: the factory checks every part it reads before patching.
#include "tavik/core/blob/asset_root.h"
#include "tavik/core/blob/blob_reader.h"
#include "tavik/gx/shader_pack.h"

namespace tavik::gx {

struct StateGroup;

// File: the shader pack's name hash in bytes 0-3; acquired: the pointer to
// the pack's asset record.
using ShaderLink = PointerSlot;
// File: the texture's name hash in bytes 0-3; acquired: its asset record.
using TextureLink = PointerSlot;

// The material state record: what a model's submesh takes from the pack.
struct MaterialStateRecord {
    PointerSlot stateGroup;   // file: u32 stateOffset into the stateGroups area
    PointerSlot shaderState;  // the technique's state; null without one
    u32 shaderIndex;          // into the shader links
    u32 passMask;             // bit p: shader pass p

    const StateGroup* MaterialGroup() const { return stateGroup.Get<const StateGroup>(); }
    const StateGroup* ShaderGroup() const { return shaderState.Get<const StateGroup>(); }
    u32 StateOffset() const { return u32(stateGroup.FileIndex()); }
};
static_assert(sizeof(MaterialStateRecord) == 24);

struct MaterialItem {
    MaterialStateRecord state;
    StringOffset technique;  // hash: FNV-1a of the technique's name
};
static_assert(sizeof(MaterialItem) == 32 && alignof(MaterialItem) == 4);

// The pack header.
struct MaterialPackBlob {
    // Offsets to in-place ConstantBufferNative records; resolved: each
    // element the buffer's id, zero-extended.
    ListOffset<s32> constantBuffers;
    // Resolved: bytes 0-1 of each the texture's id, 0 for a missing texture.
    ListOffset<TextureLink> textureLinks;
    // One per texture link. Spent once acquired: the word then holds the
    // blob's size until the pack resolves, 0 while resolved and kReleased
    // once its GPU objects are gone.
    ListOffset<StringOffset> textureNames;
    // Offsets to Lists of u16 texture-link indices (kEmptyResourceSlot for
    // none); resolved: the element area holds one u16 list id per list.
    ListOffset<s32> resourceLists;
    ListOffset<ShaderLink> shaderLinks;
    u32 numMaterials;
    ArrayOffset<MaterialItem> materials;
    ArrayOffset<u32> materialIds;  // FNV-1a of each material's name
    ArrayOffset<StringOffset> materialNames;
    s32 stateGroups;  // self-relative: the serialized state-group block

    static constexpr u32 kReleased = 0xFFFFFFFFu;
    // Acquired: the word in place of textureNames (above).
    u32 StateWord() const { return LoadUnaligned<u32>(&textureNames); }
    void SetStateWord(u32 word) { StoreUnaligned(&textureNames, word); }
    bool IsResolved() const { return StateWord() == 0; }
};
static_assert(sizeof(MaterialPackBlob) == 40);

inline constexpr u16 kEmptyResourceSlot = 0xFFFF;

// Link type codes: the linked file's extension as a little-endian u32.
inline constexpr u32 kLinkTypeBuf = 0x6675622Eu;  // ".buf"
inline constexpr u32 kLinkTypeFxp = 0x7078662Eu;  // ".fxp"
inline constexpr u32 kLinkTypeTex = 0x7865742Eu;  // ".tex"
inline constexpr u32 kLinkTypeGeo = 0x6F65672Eu;  // ".geo"
inline constexpr u32 kLinkTypeMat = 0x74616D2Eu;  // ".mat"

// The asset record of a pack: its data is the MaterialPackBlob, the empty
// pack for one that failed its checks. No materials until resolved.
class MaterialPackAsset : public AssetStorage {
public:
    static const MaterialPackAsset* Of(const AssetStorage* storage) {
        return static_cast<const MaterialPackAsset*>(storage);
    }

    const MaterialPackBlob* Blob() const { return static_cast<const MaterialPackBlob*>(Data()); }
    u32 NumMaterials() const;
    // The index of the first material with that id; -1 when none.
    s32 FindMaterial(u32 id) const;

    // Out of range (reported): null, 0, an empty handle or "".
    const MaterialStateRecord* MaterialState(u32 index) const;
    u32 MaterialPassMask(u32 index) const;
    ShaderPackAsset MaterialShaderAsset(u32 index) const;
    const char* MaterialName(u32 index) const;
};
static_assert(sizeof(MaterialPackAsset) == sizeof(AssetStorage));

}  // namespace tavik::gx
