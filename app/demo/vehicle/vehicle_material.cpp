// Vehicle materials: the three constants, the per-key setters and the rule
// that puts a mesh's material under its key.
#include "vehicle/vehicle_material.h"

#include <cstring>

#include "tavik/core/assert.h"
#include "tavik/core/hash.h"
#include "tavik/gx/model_asset.h"
#include "tavik/gx/state_group.h"
#include "vehicle/game_vehicle_model.h"

namespace tavik {

namespace {

// One key with the name hashes that lead to it. Only the first count entries of hashes are
// meaningful; the others are zero-filled, so a search has to stop at count. An eighth hash for one
// key needs a larger array.
struct VehicleKeyHashes {
    u32 key;
    u32 hashes[7];
    u32 count;
};

// The material-name hashes of the body and lamp meshes.
constexpr VehicleKeyHashes kVehicleKeyHashes[] = {
    {VehicleMaterialKey::Body,
     {0x0EAA19FF, 0x0F494004, 0x3C9293BC, 0x70B27513, 0xA361092F, 0xB65F8AC8, 0xDE46FC37},
     7},
    {VehicleMaterialKey::Brake, {0xC9A688B7, 0xE9003EEA}, 2},
    {VehicleMaterialKey::IndicatorMinus, {0x19DE1032, 0x1E39223C, 0x337E97C9}, 3},
    {VehicleMaterialKey::IndicatorPlus, {0x1439127E, 0x2BDE2C88, 0x2D7E8E57}, 3},
    {VehicleMaterialKey::Reverse, {0xC73B6F12, 0xD4BEDD43}, 2},
    {VehicleMaterialKey::DrivingLamp, {0x374EEE06, 0x6ECA9D5F}, 2},
    {VehicleMaterialKey::Headlight, {0x6F893CA4, 0xF52B5127}, 2},
    {VehicleMaterialKey::HighBeam, {0x36C778CA, 0x4D18CAAB}, 2},
};

// A plain search over all the rows. The key is written only on a match, so the caller's value
// survives a miss.
bool VehicleKeyOfNameHash(u32 hash, u32* key) {
    for (const VehicleKeyHashes& entry : kVehicleKeyHashes)
        for (u32 i = 0; i < entry.count; ++i)
            if (entry.hashes[i] == hash) {
                *key = entry.key;
                return true;
            }
    return false;
}

}  // namespace

// The constants are looked up by name once, here, so that the setters can work with the stored
// handles.
BaseMaterial* VehicleMaterialCollection::CreateMaterial(gx::GpuDevice& device, const char* name,
                                                        const gx::ShaderPackAsset& pack,
                                                        const gx::Technique& technique, const gx::StateGroup* state) {
    VehicleMaterial* material = NewMaterial<VehicleMaterial>(name, pack, technique, state);
    material->colorIndex = material->FindConstant(device, "g_color");
    material->emissiveIndex = material->FindConstant(device, "g_emissive");
    material->wheelScaleIndex = material->FindConstant(device, "g_wheelScale");
    return material;
}

// The member pointer selects which constant handle to use, so the three public setters share this
// loop. count must match the number of floats behind values.
void VehicleMaterialCollection::SetFloats(u32 key, s32 VehicleMaterial::*handle, const float* values, u32 count) {
    for (MaterialNode* node : Materials(key)) {
        // Every material here was made by CreateMaterial.
        auto* material = static_cast<VehicleMaterial*>(node->material.Get());
        // Materials under one key may use different techniques, so one without this constant is
        // skipped and the rest are still written.
        if (!material || material->*handle < 0) continue;
        Edit(material);
        material->SetFloats(material->*handle, values, count);
    }
}

void VehicleMaterialCollection::SetColor(u32 key, const TVec3<float>& color) {
    // Passing the address of x with a count of 3 relies on x, y and z being adjacent floats.
    SetFloats(key, &VehicleMaterial::colorIndex, &color.x, 3);
}

void VehicleMaterialCollection::SetEmissive(u32 key, float emissive) {
    SetFloats(key, &VehicleMaterial::emissiveIndex, &emissive, 1);
}

void VehicleMaterialCollection::SetWheelScale(u32 key, float x, float y) {
    const float values[2] = {x, y};
    SetFloats(key, &VehicleMaterial::wheelScaleIndex, values, 2);
}

u32 VehicleMaterialNameHash(const char* name) {
    if (!name) return Fnv32a("");
    const char* dot = std::strchr(name, '.');
    // Only the first dot splits the name: "a.b.c" hashes "b.c", and a name without a dot is hashed
    // whole.
    return Fnv32a(dot ? dot + 1 : name);
}

bool FindVehicleMaterialKey(u32 techniqueHash, const char* materialName, bool singleColour, u32 nodeId, u32* key) {
    // Wheels are tested before the single-colour flag, so they keep a key of their own on a
    // single-coloured car too. Node 3 gives key 8 + 3 = 11. Wheel has to stay the highest named
    // key, or these sums would run into the others.
    if (techniqueHash == kVehicleWheelTechniqueHash) {
        *key = VehicleMaterialKey::Wheel + nodeId;
        return true;
    }
    // The replacement hash is listed in the Body row of the table, so every mesh that is not a
    // wheel, lamps included, lands under Body when the car has a single colour.
    const u32 hash = singleColour ? kVehicleSingleColourHash : VehicleMaterialNameHash(materialName);
    return VehicleKeyOfNameHash(hash, key);
}

// model arrives as an untyped pointer and must be the GameVehicleModel that
// VehicleMaterialInitializer put there. Its material collection must exist before the first mesh
// is registered.
const gx::StateGroup* RegisterVehicleMaterial(Scope& scope, gx::GpuDevice& device, const gx::ModelAsset* asset,
                                              const gx::MdlNode*, const gx::MdlSubmesh* submesh, void* model,
                                              u32 nodeId, bool) {
    auto* car = static_cast<GameVehicleModel*>(model);
    if (!tqVerifyMsg(car && asset && submesh, "model && asset && submesh") ||
        !tqVerifyMsg(car->m_materials, "m_materials"))
        return nullptr;
    const u32 index = submesh->materialIndex;
    u32 key = 0;
    // A mesh without a key leaves here, before the writer is started, so nothing is registered for
    // it.
    if (!FindVehicleMaterialKey(asset->MaterialShaderTechniqueFnv32a(index), asset->MaterialName(index),
                                car->m_singleColour, nodeId, &key))
        return nullptr;
    gx::StateGroupWriter writer;
    writer.Begin(device, &scope);
    const BaseMaterial* material = car->m_materials->Register(device, *asset, *submesh, key, &writer);
    // The writer is ended even when Register returned null, so that each Begin has its End. The
    // group is then dropped by the return below.
    const gx::StateGroup* group = writer.End();
    return material ? group : nullptr;
}

gx::MeshInitializer VehicleMaterialInitializer(GameVehicleModel& model) {
    // The initializer carries a bare pointer to the model, so the model has to outlive every
    // request that uses it.
    return {&RegisterVehicleMaterial, &model, 1};
}

}  // namespace tavik
