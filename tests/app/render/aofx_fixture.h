#pragma once
// The ambient-occlusion stage on the stand-in with the sample
// "pipeline.fxp": stages of a chosen input size, the camera they read,
// the AOFX kernels recording their group counts, and read-outs of the
// shared context and its implementation object.
#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "render/ambient_occlusion_stage.h"
#include "post_stage_fixture.h"
#include "tavik/core/blob/asset_root.h"

namespace tavik::test {

class AofxFixture : public PostStageFixture {
protected:
    static constexpr const char* kKernels[] = {"AofxDeinterleave", "AofxOcclusion", "AofxOcclusionDeinterleaved",
                                               "AofxBlurH", "AofxBlurV"};
    using Groups = std::vector<std::array<UINT, 3>>;

    void SetUp() override {
        PostStageFixture::SetUp();
        m_camera.nearZ = 0.1f;
        m_camera.farZ = 1000.0f;
        m_camera.fovY = 1.0f;
        m_camera.aspect = 2.0f;
        for (const char* name : kKernels)
            d3d11shim::RegisterKernel(name, [this, name](const d3d11shim::KernelView&, UINT x, UINT y, UINT z) {
                m_groups[name].push_back({x, y, z});
            });
    }
    void TearDown() override {
        for (const char* name : kKernels) d3d11shim::RegisterKernel(name, nullptr);  // they hold this fixture
        PostStageFixture::TearDown();
    }

    gx::ShaderPackAsset Pack() {
        m_storage.m_data = reinterpret_cast<void*>(uintptr_t(m_slot + 1));
        return gx::ShaderPackAsset(&m_storage);
    }
    std::unique_ptr<AmbientOcclusionStage> MakeStage(u32 width = kW, u32 height = kH) {
        return std::make_unique<AmbientOcclusionStage>(GetScope(), *m_device, width, height, Pack());
    }
    void Submit(AmbientOcclusionStage& stage, const AofxParams& params, TextureId normals = TextureId()) {
        stage.Submit(GetScope(), Context(), m_camera, normals, m_a, m_depth, params);
    }
    static AofxContext& Ctx() { return *AmbientOcclusionStage::SharedContext(); }
    static AMD::AOFX_OpaqueDesc& Impl() { return AMD::AOFX_OpaqueDesc::Instance(); }

    // Layer 0 alone, unblurred, and no layer asking for bilateral upsampling.
    static AofxParams OnlyLayerZero(AofxLayerProcess::Type process) {
        AofxParams p;
        p.m_layers[0].layerProcess = process;
        p.m_layers[0].bilateralBlurRadius = AofxBlurRadius::None;
        for (u32 i = 1; i < 3; ++i) {
            p.m_layers[i].layerProcess = AofxLayerProcess::Disabled;
            p.m_layers[i].upsampleThreshold = 0.0f;
        }
        return p;
    }
    // The number of write-discard constant uploads journalled since the
    // journal was cleared.
    static size_t Uploads() {
        size_t n = 0;
        for (const std::string& call : d3d11shim::Journal()) n += call == "Map";
        return n;
    }
    bool IsWhite(TextureId id) {
        const std::vector<u8> texel = FirstTexel(id, 8);
        return texel == std::vector<u8>{0x00, 0x3C, 0x00, 0x3C, 0x00, 0x3C, 0x00, 0x3C};
    }

    CameraData m_camera;
    AssetStorage m_storage;
    std::map<std::string, Groups> m_groups;
};

}  // namespace tavik::test
