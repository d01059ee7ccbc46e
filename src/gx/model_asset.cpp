// The model accessors. A loaded blob passed its checks, so the offsets they
// follow lie inside it; indices from callers (and scripts) are checked here.
#include "tavik/gx/model_asset.h"

#include <cstring>

namespace tavik::gx {

namespace {
// Zero offsets read as empty lists; no node, LOD, material or link.
alignas(16) const ModelBlob s_zeroModel = {};
}  // namespace

const ModelBlob& ModelAsset::ZeroModel() { return s_zeroModel; }

// Not null even before there is data: the accessors below then work on the zero model, whose
// counts and offsets are 0. That is why they follow nodes, lods and geometry without a null test
// of their own.
const ModelBlob* ModelAsset::Blob() const {
    const auto* blob = static_cast<const ModelBlob*>(Data());
    return blob ? blob : &s_zeroModel;
}

u32 ModelAsset::NodeCount(const ModelAsset* asset) { return asset ? asset->Blob()->nodes.Get()->count : 0; }

const MdlNode* ModelAsset::Nodes(u32 i) const { return Blob()->nodes.Get()->At(i); }

const MdlNode* ModelAsset::FindNode(const char* name) const {
    if (!name) return nullptr;
    const List<MdlNode>* nodes = Blob()->nodes.Get();
    for (u32 i = 0; i < nodes->count; ++i)
        if (std::strcmp(nodes->Items()[i].Name(), name) == 0) return nodes->Items() + i;
    return nullptr;
}

// The inverse of Nodes(i). The range is half open, so an empty list refuses every pointer. The
// division rounds down, so an address inside a node gives that node's index. A refused pointer
// gives 0, which is also the first node's index.
u32 ModelAsset::GetNodeIndex(const MdlNode* node) const {
    const List<MdlNode>* nodes = Blob()->nodes.Get();
    const MdlNode* begin = nodes->Items();
    const MdlNode* end = begin + nodes->count;
    // Compared as addresses: node may point anywhere.
    const auto at = reinterpret_cast<uintptr_t>(node);
    if (!tqVerifyMsg(at >= reinterpret_cast<uintptr_t>(begin) && at < reinterpret_cast<uintptr_t>(end),
                     "node >= begin && node < end"))
        return 0;
    return u32((at - reinterpret_cast<uintptr_t>(begin)) / sizeof(MdlNode));
}

// parentOffset is relative to the node itself: node 5 with offset -2 has parent 3. A root has
// offset 0 and returns its own index, not -1, so a walk up the tree ends when the index stops
// changing. -1 means no such node or an offset out of range.
s32 ModelAsset::GetNodeParentIndex(u32 i) const {
    const MdlNode* node = Nodes(i);
    if (!node) return -1;
    const s32 parentIndex = s32(i) + node->parentOffset;
    if (!tqVerifyMsg(parentIndex >= 0 && parentIndex <= s32(i), "parentIndex >= 0 && parentIndex <= (s32)i")) return -1;
    return parentIndex;
}

const MdlMaterialItem* ModelAsset::MaterialItem(u32 materialIndex) const {
    const ModelBlob* blob = Blob();
    if (!tqVerifyMsg(materialIndex < blob->numMaterials, "materialIndex < blob.numMaterials")) return nullptr;
    if (!tqVerifyMsg(blob->materials.offset, "offset")) return nullptr;
    return blob->materials.Get() + materialIndex;
}

const char* ModelAsset::MaterialName(u32 materialIndex) const {
    const MdlMaterialItem* item = MaterialItem(materialIndex);
    return item ? item->name.Chars() : "";
}

const char* ModelAsset::MaterialShaderTechnique(u32 materialIndex) const {
    const MdlMaterialItem* item = MaterialItem(materialIndex);
    return item ? item->technique.Chars() : "";
}

// Returns the hash stored beside the text, without hashing it again; 0 when there is no such
// material.
u32 ModelAsset::MaterialShaderTechniqueFnv32a(u32 materialIndex) const {
    const MdlMaterialItem* item = MaterialItem(materialIndex);
    return item ? item->technique.hash : 0;
}

// The pack has its own order: the item's id is looked up there, and the position found, not
// materialIndex, selects the state record. Material 2 of the model may be material 7 of the pack.
const StateGroup* ModelAsset::MaterialStateGroup(u32 materialIndex) const {
    const MdlMaterialItem* item = MaterialItem(materialIndex);
    const MaterialPackAsset* pack = Blob()->MaterialPack();
    if (!item || !pack) return nullptr;
    const s32 o = pack->FindMaterial(item->id);
    if (!tqVerifyMsg(o >= 0, "id >= 0")) return nullptr;
    const MaterialStateRecord* state = pack->MaterialState(u32(o));
    return state ? state->MaterialGroup() : nullptr;
}

ShaderPackAsset ModelAsset::MaterialShaderAsset(u32 materialIndex) const {
    const MdlMaterialItem* item = MaterialItem(materialIndex);
    const MaterialPackAsset* pack = Blob()->MaterialPack();
    if (!item || !pack) return ShaderPackAsset();
    const s32 o = pack->FindMaterial(item->id);
    if (!tqVerifyMsg(o >= 0, "id >= 0")) return ShaderPackAsset();
    return pack->MaterialShaderAsset(u32(o));
}

const MdlLod* ModelAsset::Lods(u32 i) const { return Blob()->lods.Get()->At(i); }

// Meaningful once ModelFactory::Acquire has run: before that the link's slot holds a name
// reference, not an asset pointer. Null for an index without a link and for a geometry that was
// not found.
const GeometryAsset* ModelAsset::Geometries(u32 i) const {
    const ModelGeoLink* link = Blob()->geometry.At(i);
    return link ? link->Asset() : nullptr;
}

}  // namespace tavik::gx
