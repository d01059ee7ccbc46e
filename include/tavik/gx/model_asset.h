#pragma once
// Model assets (".mdl"): one blob holding the node hierarchy, the levels of
// detail with their submeshes, the material table and the links to the
// model's material pack and geometries. The loaded blob is the runtime
// structure: Acquire turns the link names into asset pointers and Resolve
// patches every submesh with the state groups it draws with.
//
// Offsets are self-relative (List, ListOffset, ArrayOffset, StringOffset of
// shader packs). Nodes lie 16-byte aligned. The blob is outside data: the
// factory checks all of it before patching.
#include <cstddef>

#include "tavik/core/blob/asset_root.h"
#include "tavik/gx/geometry_asset.h"
#include "tavik/gx/material_pack.h"

namespace tavik::gx {

struct StateGroup;

// Node ids carry 9 bits.
inline constexpr u32 kMaxModelNodes = 512;

// The draw call of a submesh, in the draw-item layout.
struct MdlDrawDesc {
    s32 count;     // primitives
    s32 vbOffset;  // first vertex, or base vertex of an indexed draw
    u32 ibOffset;  // first index
    u8 stencilRef;
    u8 useStencilRef;
    u8 type;  // 0 linear, 1 indexed, 2 linear indirect, 3 indexed indirect, 4 precompiled
    u8 primitive;
};
static_assert(sizeof(MdlDrawDesc) == 16);

struct MdlMaterialItem {
    StringOffset name;       // also the material's name in the pack
    StringOffset technique;  // hash: FNV-1a of the technique's name
    u32 id;                  // looked up in the pack
};
static_assert(sizeof(MdlMaterialItem) == 20);

struct MdlSubmesh {
    MdlDrawDesc draw;
    PointerSlot stream;    // file: u32 streamFormatIdx; resolved: the stream's StateGroup
    PointerSlot material;  // file: u32 material id; resolved: the material's StateGroup
    PointerSlot shader;    // file: u32 geometryIdx; resolved: the shader's StateGroup
    StringOffset name;
    u32 materialIndex;
    u32 passMask;  // resolved: the material's pass mask, 0 without one
    u32 parentNode;

    // File values, valid until the model resolves.
    u32 StreamFormatIdx() const { return u32(stream.FileIndex()); }
    u32 MaterialId() const { return u32(material.FileIndex()); }
    u32 GeometryIdx() const { return u32(shader.FileIndex()); }
    // Resolved groups, null when the submesh has none.
    const StateGroup* StreamState() const { return stream.Get<const StateGroup>(); }
    const StateGroup* MaterialState() const { return material.Get<const StateGroup>(); }
    const StateGroup* ShaderState() const { return shader.Get<const StateGroup>(); }

    const char* Name() const { return name.Chars(); }
};
static_assert(sizeof(MdlSubmesh) == 60 && alignof(MdlSubmesh) == 4);
static_assert(offsetof(MdlSubmesh, stream) == 0x10 && offsetof(MdlSubmesh, name) == 0x28 &&
              offsetof(MdlSubmesh, parentNode) == 0x38);

struct MdlLod {
    ListOffset<MdlSubmesh> meshes;
    float lodSize;
};
static_assert(sizeof(MdlLod) == 8);

struct MdlNode {
    Mat4 local;            // relative to the parent
    Mat4 world;            // model space
    TVec4<float> bsphere;  // centre x, y, z and radius, in the node's space
    StringOffset name;
    s16 parentOffset;  // 0: root; else the parent is parentOffset records earlier
    u8 reserved[6];

    const char* Name() const { return name.Chars(); }
    // Null for a root.
    const MdlNode* Parent() const { return parentOffset ? this + parentOffset : nullptr; }
};
static_assert(sizeof(MdlNode) == 160 && alignof(MdlNode) == 16);
static_assert(offsetof(MdlNode, name) == 144 && offsetof(MdlNode, parentOffset) == 152);

// File: the geometry's name as a StringOffset; acquired: its GeometryAsset.
// Entries are not 8-byte aligned.
struct ModelGeoLink {
    PointerSlot slot;

    const GeometryAsset* Asset() const { return slot.Get<const GeometryAsset>(); }
};
static_assert(sizeof(ModelGeoLink) == 8 && alignof(ModelGeoLink) == 1);

struct ModelBlob {
    PointerSlot material;  // file: StringOffset of the pack; acquired: MaterialPackAsset*
    u32 numMaterials;
    ArrayOffset<MdlMaterialItem> materials;
    u32 passMask;  // resolved: the OR of the submeshes' masks
    ListOffset<MdlLod> lods;
    ListOffset<MdlNode> nodes;  // a parent before its children
    u32 numNodes;
    List<ModelGeoLink> geometry;  // entries from 0x24

    const MaterialPackAsset* MaterialPack() const { return material.Get<const MaterialPackAsset>(); }
};
static_assert(sizeof(ModelBlob) == 0x24 && offsetof(ModelBlob, geometry) == 0x20);

// The asset record of a model: its data is the ModelBlob, the shared
// all-zero model when the load failed. Users hold const ModelAsset*.
class ModelAsset : public AssetStorage {
public:
    static const ModelAsset* Of(const AssetStorage* storage) { return static_cast<const ModelAsset*>(storage); }

    // The blob; the all-zero model while none is loaded.
    const ModelBlob* Blob() const;
    static const ModelBlob& ZeroModel();

    // 0 for a null asset.
    static u32 NodeCount(const ModelAsset* asset);
    u32 NodeCount() const { return NodeCount(this); }
    // Out of range (reported): null.
    const MdlNode* Nodes(u32 i) const;
    // The first node of that name (case-sensitive); null when none.
    const MdlNode* FindNode(const char* name) const;
    // Out of range (reported): 0.
    u32 GetNodeIndex(const MdlNode* node) const;
    // i for a root; out of range (reported): -1.
    s32 GetNodeParentIndex(u32 i) const;

    u32 NumMaterials() const { return Blob()->numMaterials; }
    // Out of range (reported): "", 0 or null. The state group and the
    // shader asset are null for an id the pack lacks.
    const char* MaterialName(u32 materialIndex) const;
    const char* MaterialShaderTechnique(u32 materialIndex) const;
    u32 MaterialShaderTechniqueFnv32a(u32 materialIndex) const;
    const StateGroup* MaterialStateGroup(u32 materialIndex) const;
    ShaderPackAsset MaterialShaderAsset(u32 materialIndex) const;

    u32 NumLods() const { return Blob()->lods.Get()->count; }
    // Out of range (reported): null.
    const MdlLod* Lods(u32 i) const;
    u32 NumGeometries() const { return Blob()->geometry.count; }
    // Null out of range (reported) and for a link that was not found.
    const GeometryAsset* Geometries(u32 i) const;

private:
    const MdlMaterialItem* MaterialItem(u32 materialIndex) const;
};
static_assert(sizeof(ModelAsset) == sizeof(AssetStorage));

}  // namespace tavik::gx
