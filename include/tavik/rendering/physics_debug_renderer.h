#pragma once
// Draws what the physics scene reports for debugging. It starts empty and is
// initialised once the asset scope and the GPU device exist.
#include "tavik/core/ptr.h"
#include "tavik/gx/gpu_device.h"

namespace tavik {

class AssetScope;

class PhysicsDebugRenderer {
public:
    PhysicsDebugRenderer();
    ~PhysicsDebugRenderer();
    PhysicsDebugRenderer(const PhysicsDebugRenderer&) = delete;
    PhysicsDebugRenderer& operator=(const PhysicsDebugRenderer&) = delete;

    void Init(AssetScope& assets, gx::GpuDevice& device);
    bool IsInitialized() const { return static_cast<bool>(m_device); }

private:
    Ptr<gx::GpuDevice> m_device;
    AssetScope* m_assets = nullptr;
};

}  // namespace tavik
