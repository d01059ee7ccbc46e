#pragma once
// Buffer assets: turns buffer blobs into GPU buffers of the device it holds.
#include "tavik/core/ptr.h"
#include "tavik/gx/gpu_device.h"

namespace tavik {

class BufferFactory {
public:
    explicit BufferFactory(gx::GpuDevice* device);
    ~BufferFactory();
    BufferFactory(const BufferFactory&) = delete;
    BufferFactory& operator=(const BufferFactory&) = delete;

    gx::GpuDevice* Device() const { return m_device.Get(); }

private:
    Ptr<gx::GpuDevice> m_device;
};

}  // namespace tavik
