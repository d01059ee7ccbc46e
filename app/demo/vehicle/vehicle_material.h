#pragma once
// A car's editable materials, grouped under small keys so that the scene
// update sets the body colour, a lamp's colour or a wheel's scale of every
// mesh of a group with one call. A mesh's key comes from its material's
// name (or, for wheels, from its node) when its model enters the car's group.
//
// Threads: registration runs where the car's group is built or its draw
// items are compiled; the setters on the render task, inside the
// collection's BeginEdit/EndEdit. The collection is not locked.
#include "tavik/core/math/vec.h"
#include "tavik/gx/model_list.h"
#include "tavik/rendering/material_collection.h"

namespace tavik {

class GameVehicleModel;

// Keys of the collection; a wheel mesh's key is Wheel + the id of its node.
struct VehicleMaterialKey {
    enum : u32 {
        Body = 0,
        Brake = 1,
        IndicatorMinus = 2,
        IndicatorPlus = 3,
        Reverse = 4,
        DrivingLamp = 5,
        Headlight = 6,
        HighBeam = 7,
        Wheel = 8,
    };
};

// The technique hash of wheel materials, and the name hash that puts every
// mesh of a single-coloured car under the body key.
inline constexpr u32 kVehicleWheelTechniqueHash = 0x869DE52Eu;
inline constexpr u32 kVehicleSingleColourHash = 0x3C9293BCu;

class VehicleMaterial : public BaseMaterial {
public:
    using BaseMaterial::BaseMaterial;
    ~VehicleMaterial() override = default;

    // Constant handles; -1 when the technique lacks the name.
    s32 colorIndex = -1;       // "g_color"
    s32 emissiveIndex = -1;    // "g_emissive"
    s32 wheelScaleIndex = -1;  // "g_wheelScale"
};

class VehicleMaterialCollection final
    : public BaseMaterialCollection<VehicleMaterial, VehicleMaterialCollection> {
public:
    VehicleMaterialCollection() = default;
    ~VehicleMaterialCollection() = default;

    BaseMaterial* CreateMaterial(gx::GpuDevice& device, const char* name, const gx::ShaderPackAsset& pack,
                                 const gx::Technique& technique, const gx::StateGroup* state) override;

    // Each writes into every material of key that has the constant, once per
    // material; a key without materials changes nothing.
    void SetColor(u32 key, const TVec3<float>& color);
    void SetEmissive(u32 key, float emissive);
    void SetWheelScale(u32 key, float x, float y);

private:
    void SetFloats(u32 key, s32 VehicleMaterial::*handle, const float* values, u32 count);
};

// The FNV-1a hash of a material name's text after its first '.', or of the
// whole name when it has none.
u32 VehicleMaterialNameHash(const char* name);

// The key of a mesh from its material's technique hash and name, the car's
// single-colour flag and the mesh's node id; false when the mesh takes no
// key (it then gets no vehicle material).
bool FindVehicleMaterialKey(u32 techniqueHash, const char* materialName, bool singleColour, u32 nodeId, u32* key);

// Mesh initializer of every model of a car (userData: its GameVehicleModel):
// registers the mesh's material in the car's collection under its key and
// returns the material's state group; null for a mesh without a key.
const gx::StateGroup* RegisterVehicleMaterial(Scope& scope, gx::GpuDevice& device, const gx::ModelAsset* asset,
                                              const gx::MdlNode* node, const gx::MdlSubmesh* submesh, void* model,
                                              u32 nodeId, bool rerun);
// The registration as the initializer a model request takes; its results
// are kept, so a recompile of the draw items registers nothing again.
gx::MeshInitializer VehicleMaterialInitializer(GameVehicleModel& model);

}  // namespace tavik
