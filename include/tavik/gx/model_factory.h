#pragma once
// Models (".mdl"): geometry from the geometry factory with materials from the
// material pack factory (model_asset.h).
#include "tavik/core/blob/asset_factory.h"
#include "tavik/core/ptr.h"
#include "tavik/core/typeinfo.h"
#include "tavik/gx/geometry_factory.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/gx/material_factory.h"
#include "tavik/gx/model_asset.h"

namespace tavik {

class ModelFactory : public BlobFactory<ModelFactory> {
public:
    static constexpr u32 kResolvePass = 3;

    // Either factory may be null: links of that kind are then not requested.
    ModelFactory(gx::GpuDevice* device, MaterialPackFactory* materials, GeometryFactory* geometry);
    ~ModelFactory();
    ModelFactory(const ModelFactory&) = delete;
    ModelFactory& operator=(const ModelFactory&) = delete;

    gx::GpuDevice* Device() const { return m_device.Get(); }
    MaterialPackFactory* Materials() const { return m_materials.Get(); }
    GeometryFactory* Geometry() const { return m_geometry.Get(); }

    // Requests the model and the geometries and material pack its links
    // name, all in scope.
    const gx::ModelAsset* Load(const AssetName& name, AssetScope& scope);

    static void* OnAllocate(u32 numBlobs, u32 index, u32 size, BlobLoadContext* context, u32 workerIndex);
    void* Acquire(u32 numBlobs, void* const* blobs, const u32* sizes, BlobLoadContext* context);
    // Checks the blob whole, then turns its links into asset pointers found
    // in scope. The blob, or the all-zero model for a damaged one (logged).
    void* Acquire(u32 numBlobs, void* const* blobs, const u32* sizes, AssetScope* scope, const char* name);
    // Patches every submesh with its stream, material and shader groups.
    static bool Resolve(void* factory, void* data);

private:
    Ptr<gx::GpuDevice> m_device;
    Ptr<MaterialPackFactory> m_materials;
    Ptr<GeometryFactory> m_geometry;
};

}  // namespace tavik

tqTYPE_NAME(tavik::ModelFactory, "class tavik::ModelFactory");
