#pragma once
// Models: geometry from the geometry factory with materials from the material
// pack factory.
#include "tavik/core/ptr.h"
#include "tavik/gx/geometry_factory.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/gx/material_factory.h"

namespace tavik {

class ModelFactory {
public:
    ModelFactory(gx::GpuDevice* device, MaterialPackFactory* materials, GeometryFactory* geometry);
    ~ModelFactory();
    ModelFactory(const ModelFactory&) = delete;
    ModelFactory& operator=(const ModelFactory&) = delete;

    gx::GpuDevice* Device() const { return m_device.Get(); }
    MaterialPackFactory* Materials() const { return m_materials.Get(); }
    GeometryFactory* Geometry() const { return m_geometry.Get(); }

private:
    Ptr<gx::GpuDevice> m_device;
    Ptr<MaterialPackFactory> m_materials;
    Ptr<GeometryFactory> m_geometry;
};

}  // namespace tavik
