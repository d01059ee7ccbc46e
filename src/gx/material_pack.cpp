// The material-pack accessors: a loaded pack passed its checks; indices
// from callers are checked here.
#include "tavik/gx/material_pack.h"

namespace tavik::gx {

u32 MaterialPackAsset::NumMaterials() const {
    const MaterialPackBlob* blob = Blob();
    return blob && blob->IsResolved() ? blob->numMaterials : 0;
}

s32 MaterialPackAsset::FindMaterial(u32 id) const {
    const u32 n = NumMaterials();
    if (n == 0) return -1;
    const u32* ids = Blob()->materialIds.Get();
    for (u32 i = 0; i < n; ++i)
        if (ids[i] == id) return s32(i);
    return -1;
}

const MaterialStateRecord* MaterialPackAsset::MaterialState(u32 index) const {
    if (!tqVerifyMsg(index < NumMaterials(), "(u32)index < data->numMaterials")) return nullptr;
    return &Blob()->materials.Get()[index].state;
}

u32 MaterialPackAsset::MaterialPassMask(u32 index) const {
    const MaterialStateRecord* state = MaterialState(index);
    return state ? state->passMask : 0;
}

ShaderPackAsset MaterialPackAsset::MaterialShaderAsset(u32 index) const {
    const MaterialStateRecord* state = MaterialState(index);
    if (!state) return ShaderPackAsset();
    // The shader index was checked against the links when the pack loaded.
    const ShaderLink& link = Blob()->shaderLinks.Get()->Items()[state->shaderIndex];
    return ShaderPackAsset(link.Get<AssetStorage>());
}

const char* MaterialPackAsset::MaterialName(u32 index) const {
    if (!tqVerifyMsg(index < NumMaterials(), "(u32)index < data->numMaterials")) return "";
    return Blob()->materialNames.Get()[index].Chars();
}

}  // namespace tavik::gx
