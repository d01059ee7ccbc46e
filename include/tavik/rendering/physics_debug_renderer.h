#pragma once
// Draws what the physics scene reports for debugging. It starts empty and is
// initialised once the asset scope and the GPU device exist.
#include "tavik/core/ptr.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/gx/shader_pack.h"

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
    // The "pipeline.fxp" asset it draws with.
    void SetShaders(gx::ShaderPackAsset shaders) { m_shaders = shaders; }
    const gx::ShaderPackAsset& Shaders() const { return m_shaders; }

private:
    Ptr<gx::GpuDevice> m_device;
    AssetScope* m_assets = nullptr;
    gx::ShaderPackAsset m_shaders;
};

}  // namespace tavik
