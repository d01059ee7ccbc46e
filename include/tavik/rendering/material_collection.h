#pragma once
// A family of materials shared by the meshes that register the same name and
// technique under one key. Per frame:
//
//   BeginEdit(ctx); Edit(material) ...; material->SetFloats(...); EndEdit(ctx)
//
// so a material touched several times in a frame is opened and closed once.
// DisposeGraphics (with the device) before destruction.
#include <new>
#include <utility>

#include "tavik/core/heap.h"
#include "tavik/core/memory_tags.h"
#include "tavik/core/owner.h"
#include "tavik/rde/hash_map.h"
#include "tavik/rde/vector.h"
#include "tavik/rendering/material.h"

namespace tavik {

namespace gx {
class ModelAsset;
struct MdlSubmesh;
}  // namespace gx

// The base of the game's material classes: deleted through it.
class BaseMaterial : public Material {
public:
    using Material::Material;
    virtual ~BaseMaterial() = default;
};

class MaterialCollection {
public:
    struct MaterialNode {
        Owner<BaseMaterial> material;
        bool editing = false;
    };

    MaterialCollection() = default;
    MaterialCollection(const MaterialCollection&) = delete;
    MaterialCollection& operator=(const MaterialCollection&) = delete;

    // A new material of the collection's class, on the engine heap.
    virtual BaseMaterial* CreateMaterial(gx::GpuDevice& device, const char* name, const gx::ShaderPackAsset& pack,
                                         const gx::Technique& technique, const gx::StateGroup* state) = 0;

    // The material of a model mesh (its material index and pack group); null,
    // reported, when the model's pack has no shader pack or technique for it.
    BaseMaterial* Register(gx::GpuDevice& device, const gx::ModelAsset& model, const gx::MdlSubmesh& mesh, u32 key,
                           gx::StateGroupWriter* writer);
    // The material of that name and technique under key, made when there is
    // none (always for a null name). A writer gets the material's own
    // buffers and lists bound.
    BaseMaterial* RegisterOther(gx::GpuDevice& device, const gx::ShaderPackAsset& pack, const char* name,
                                const gx::Technique& technique, u32 key, gx::StateGroupWriter* writer,
                                const gx::StateGroup* state);

    void BeginEdit(gx::GpuContext& ctx);
    // Opens a material of this collection once per edit; outside an edit or
    // for a material it does not hold, reported and nothing is opened.
    void Edit(BaseMaterial* material);
    void EndEdit(gx::GpuContext& ctx);

    // Releases and deletes every material; not while editing.
    void DisposeGraphics(gx::GpuDevice& device);

    // The materials under key; empty when none.
    ArrayView<MaterialNode* const> Materials(u32 key) const;

protected:
    // No virtual destructor: owners destroy the collection as its own class.
    ~MaterialCollection();

    template <class M, class... Args>
    static M* NewMaterial(Args&&... args) {
        void* p = AlignedMalloc(sizeof(M), alignof(M) < 16 ? 16 : u32(alignof(M)), memory_tags::kGX);
        return new (p) M(std::forward<Args>(args)...);
    }

    // f(key, materials) for every key, in the map's bucket order.
    template <class F>
    void ForEachKey(F&& f) const {
        for (const auto& entry : m_materials)
            f(entry.first, ArrayView<MaterialNode* const>(entry.second.data(), u32(entry.second.size())));
    }

private:
    using NodeArray = rde::vector<MaterialNode*>;

    rde::hash_map<u32, NodeArray> m_materials;
    rde::hash_map<const BaseMaterial*, MaterialNode*> m_nodes;
    rde::vector<MaterialNode*> m_editing;
    gx::GpuContext* m_editingContext = nullptr;
};

// A collection whose materials are M, built from CreateMaterial's arguments.
template <class M, class C>
class BaseMaterialCollection : public MaterialCollection {
public:
    BaseMaterial* CreateMaterial(gx::GpuDevice&, const char* name, const gx::ShaderPackAsset& pack,
                                 const gx::Technique& technique, const gx::StateGroup* state) override {
        return NewMaterial<M>(name, pack, technique, state);
    }

protected:
    ~BaseMaterialCollection() = default;
};

}  // namespace tavik
