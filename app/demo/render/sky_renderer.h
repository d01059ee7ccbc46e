#pragma once
// The pipeline's sky: a single-scattering atmosphere (Rayleigh and Mie over a
// spherical planet) cached as a 1024 x 1024 sky texture and 16 fog slices,
// redrawn only when the parameters change; the sky behind the scene and the
// fog over it are one full-screen draw each. The sun light comes from the
// same model, evaluated on the CPU.
//
// Threads: UpdateCache presents between its passes, so it runs on the GPU
// thread with the immediate context; the draws record on the context given.
#include "render/atmosphere.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/owner.h"
#include "tavik/gx/draw_item.h"
#include "tavik/gx/render_pass.h"
#include "tavik/gx/shader_pack.h"

namespace tavik {

// The 68 bytes of the sky constant buffer (slot 2 of every sky draw).
struct SkyConstants {
    float sunDirection[3];  // normalised
    float sunIntensity;     // x 2 pi
    float cacheHeight;      // 2000 for the sky cache, 0 for the fog slices
    float cacheDistance;    // 0 for the sky cache, (i + 1) x 125 for fog slice i
    float planetRadius;
    float atmosphereRadius;
    float rayleigh[3];  // per metre
    float rayleighThickness;
    float mie[3];  // per metre
    float mieThickness;
    float wet;
};
static_assert(sizeof(SkyConstants) == 68);

// In-scattered light S and transmittance T along one ray.
struct AtmosphereSample {
    TVec3<float> scattered;
    TVec3<float> transmittance;
};

// Single scattering along the ray from origin in direction view, lit from
// direction sun (both unit), with the fixed constants of the sun-light model.
AtmosphereSample IntegrateAtmosphere(const TVec3<float>& origin, const TVec3<float>& view, const TVec3<float>& sun);
// The sun light seen 2000 m above the ground, for a unit direction towards
// the sun; black once the sun is more than a thousandth below the horizon.
TVec3<float> ComputeSunLight(float intensity, const TVec3<float>& direction);

// The full-screen triangle every sky and probe draw uses, over the
// "null" stream format.
inline gx::DrawDesc FullscreenTriangle() {
    gx::DrawDesc desc;
    desc.count = 1;
    desc.primitive = gx::Primitive::TriangleList;
    return desc;
}

class SkyRenderer {
public:
    static constexpr u32 kSkyCacheSize = 1024;
    static constexpr u32 kFogCacheSize = 256;
    static constexpr u32 kFogSlices = 16;
    static constexpr float kFogSliceDistance = 125.0f;  // m
    static constexpr float kSkyCacheHeight = 2000.0f;   // m

    // Passes, in the order they are created.
    enum Pass : u32 { CacheSky, BackgroundDepth, Background, CacheFog, Fog, FogDepth, kNumPasses };
    // Draw items, in the order they are compiled.
    enum Item : u32 {
        SkyCacheQuad,
        FogCacheQuad,
        BgQuad,
        BgnQuad,
        FogQuad,
        FogQuadMsaa,
        StencilQuad,
        StencilQuadMsaa,
        kNumItems
    };

    // camera: the pipeline's camera constants (slot 0 of every draw).
    // sceneDepth only fixes the depth format of the depth variants. Made
    // in the pipeline's scope: passes and items live in its memory.
    SkyRenderer(Scope& scope, gx::GpuDevice& device, gx::ShaderPackAsset shaders, ConstantBufferId camera,
                TextureId sceneDepth);
    ~SkyRenderer();
    SkyRenderer(const SkyRenderer&) = delete;
    SkyRenderer& operator=(const SkyRenderer&) = delete;

    // Brings both caches up to date with params (compared byte for byte
    // with the last ones drawn) and returns the sun light.
    TVec3<float> UpdateCache(gx::GpuContext& context, const AtmosphereParams& params);
    // The cached sky into target; depth (may be 0) limits it to the
    // background. viewport: null keeps the target's whole area.
    void RenderBackground(gx::GpuContext& context, TextureId target, TextureId depth,
                          const gx::RenderPassViewport* viewport = nullptr);
    // The fog over target: sceneDepth (plain or multisampled) tells the
    // distance; stencilDepth, when given, limits it to stencil value 1.
    void RenderFog(gx::GpuContext& context, TextureId target, TextureId sceneDepth, TextureId stencilDepth,
                   const gx::RenderPassViewport* viewport = nullptr);

    TextureId SkyCache() const { return m_skyCache; }
    TextureId FogCache() const { return m_fogCache; }
    TextureId FogSlice(u32 i) const { return i < kFogSlices ? m_fogSlices[i].Get() : TextureId(); }
    ResourceListId SkyDepthList() const { return m_skyDepthList; }
    ResourceListId FogCacheList() const { return m_fogCacheList; }
    ConstantBufferId Constants() const { return m_constants; }
    const gx::RenderPass* GetPass(Pass p) const { return m_passes[p]; }
    const gx::DrawItem* GetItem(Item i) const { return m_items[i]; }

private:
    // False, reported once per renderer, when the shader pack had no
    // "atmos_scattering" and so no items were compiled.
    bool CanDraw();
    void CreatePasses(Scope& scope, TextureId sceneDepth);
    void CompileItems(Scope& scope, ConstantBufferId camera);
    // Float 16 of the constants follows the wet flag between updates.
    void RefreshWet(gx::GpuContext& context);
    void Submit(gx::GpuContext& context, const gx::RenderPass* pass, Item item);

    Ptr<gx::GpuDevice> m_device;
    gx::ShaderPackAsset m_shaders;
    OwnId<TextureId> m_skyCache;
    OwnId<TextureId> m_fogCache;
    OwnId<TextureId> m_fogSlices[kFogSlices];
    AtmosphereParams m_key;
    TVec3<float> m_sunLight;
    gx::RenderPass* m_passes[kNumPasses] = {};
    const gx::DrawItem* m_items[kNumItems] = {};
    const gx::StateGroup* m_technique = nullptr;
    OwnId<ConstantBufferId> m_constants;
    OwnId<ResourceListId> m_skyDepthList;
    OwnId<ResourceListId> m_fogCacheList;
    bool m_reportedMissing = false;
};

}  // namespace tavik
