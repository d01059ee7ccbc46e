#pragma once
// Geometry assets: vertex and index data of models, on the device it holds.
#include "tavik/core/ptr.h"
#include "tavik/gx/gpu_device.h"

namespace tavik {

class GeometryFactory {
public:
    explicit GeometryFactory(gx::GpuDevice* device);
    ~GeometryFactory();
    GeometryFactory(const GeometryFactory&) = delete;
    GeometryFactory& operator=(const GeometryFactory&) = delete;

    gx::GpuDevice* Device() const { return m_device.Get(); }

private:
    Ptr<gx::GpuDevice> m_device;
};

}  // namespace tavik
