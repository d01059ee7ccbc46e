#pragma once
// Lighting probes that follow moving objects (the vehicles): each probe is
// anchored to a scene node at an offset in the node's space and has a layer
// of the probe texture array, which its owner binds for its materials.
// Every frame the cameras' lit images are blended into the track's point
// cloud (ScreenToCloud), and up to four probes splat the cloud around them
// into their layer, blur it and rebuild its mips (RenderProbes).
//
// Threads: the render data's frame, one caller after another; no lock.
#include "tavik/core/array.h"
#include "tavik/core/math/mat4.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/owner.h"
#include "tavik/gx/gpu_ids.h"
#include "tavik/gx/gpu_pool.h"
#include "tavik/gx/shader_pack.h"
#include "tavik/gx/state_group.h"
#include "tavik/imgui/imgui_developer_window.h"
#include "vehicle/vehicle_probe_hooks.h"

namespace tavik {

class Scope;
struct PointCloudScene;
namespace gx {
class DrawItemScene;
class GpuContext;
class GpuDevice;
struct ClearCommand;
struct RenderPass;
struct SceneCamera;
}  // namespace gx

// One contiguous run of point ids to splat or gather.
struct CloudSpan {
    u32 begin = 0;  // first point id
    u32 end = 0;    // one past the last
    s32 kind = 0;   // 0 lit, 1 ignored, 2 emissive
    const char* name = nullptr;
    TVec4<float> colour{};
};

// The probe constant block ("DynamicProbesCB", "DynamicProbesECB").
struct ProbeConstants {
    float centre[3];
    float gatherRadius;
    float scale;        // 16384
    float invGroup;     // 1/64
    float pointRadius;
    float invAlphaRange;
    float maxAlpha;
    float zero[3];
    TVec4<float> colour;  // emissive spans only
};
static_assert(sizeof(ProbeConstants) == 64);

// The screen-copy constant block ("ScreenCopyCB").
struct ScreenCopyConstants {
    Mat4 viewProjection;
    Mat4 inverseProjection;
    u32 zero0[4];
    u32 begin, end;
    float random;
    float gatherRadius;
    float depthThreshold;
    float invDepthThreshold;
    float lerpSpeed;
    float zero1;
};
static_assert(sizeof(ScreenCopyConstants) == 176);

class DynamicProbesDevWindow final : public ImGuiDeveloperWindow {
public:
    DynamicProbesDevWindow() : ImGuiDeveloperWindow("Dynamic Probes") {}
    ~DynamicProbesDevWindow() override { Unregister(); }
    const char* GetCategory(int level) const override { return level == 0 ? "Graphics" : nullptr; }

    s32 probeIndex = 0;
    float brightness = 1.0f;
};

// The cars' probes come through VehicleProbeHooks.
class DynamicProbes final : public VehicleProbeHooks {
public:
    static constexpr u32 kCapacity = 128;
    static constexpr u32 kProbeSize = 128;  // texels per side of a probe's texture
    static constexpr u32 kMipCount = 6;     // log2(kProbeSize) - 1
    static constexpr u32 kEmissiveBuffers = 10;
    static constexpr u32 kPointsPerGroup = 64;
    static constexpr float kGatherRadius = 200.0f;

    struct Probe {
        TVec4<float> position{};  // world position, followed each frame
        TVec4<float> offset{};    // anchor point in the node's space, w 1
        u32 node = 0;           // 0: follows nothing
        bool cleared = false;   // the texture holds only the clear colour
    };

    // The probe records and the developer window come from scope.
    explicit DynamicProbes(Scope& scope);
    // The owned ids check that DisposeGraphics released them.
    ~DynamicProbes() = default;
    DynamicProbes(const DynamicProbes&) = delete;
    DynamicProbes& operator=(const DynamicProbes&) = delete;

    // Every GPU object; m_shaders must be set first.
    void Initialize(Scope& scope, gx::GpuDevice& device);
    void DisposeGraphics(gx::GpuDevice& device);

    // A probe following node: its handle (slot + 1), 0 when every slot is taken.
    u32 AddProbe(u32 node) override;
    // Frees the slot of a handle; 0 or a free handle is reported and ignored.
    void RemoveProbe(u32 handle);
    // The owner's per-frame anchor; an unknown handle is reported and ignored.
    void SetAnchor(u32 handle, u32 node, const TVec4<float>& offset) override;
    // The probe of a handle; null when it names none.
    const Probe* Find(u32 handle) const;
    // The probe's lighting texture; 0 without one (no handle, or before
    // Initialize).
    TextureId ProbeTexture(u32 handle) const override;

    // Moves every anchored probe to its node's world transform.
    void UpdateProbes(gx::DrawItemScene& scene);
    // Records the cloud, takes its lighting-reset request, culls it per
    // camera (planes: six per frustum) and prepares the gathering
    // dispatches of the frame.
    void BeginFrame(Scope& frame, gx::GpuDevice& device, PointCloudScene& scene,
                    ArrayView<const gx::SceneCamera> cameras, ArrayView<const TVec4<float>> planes);
    // Splats, blurs and re-mips up to four probes, in rotation.
    void RenderProbes(Scope& frame, gx::GpuContext& context);
    // Blends the colour this camera saw into the cloud's lighting; needs
    // this frame's BeginFrame.
    void ScreenToCloud(Scope& frame, gx::GpuContext& context, u32 cameraIdx, TextureId colour, TextureId depth,
                       const Mat4& viewProjection, const Mat4& inverseProjection);

    u32 NumProbes() const { return m_probes.Slots().Count(); }
    s32 ProbesAdded() const { return m_probesAdded; }
    ProbeConstants MakeProbeConstants(const Probe& probe) const;
    // random: 0..1 for this dispatch.
    ScreenCopyConstants MakeScreenCopyConstants(const Mat4& viewProjection, const Mat4& inverseProjection,
                                                const CloudSpan& span, float random) const;

    const PointCloudScene* m_scene = nullptr;  // the last BeginFrame's
    ArrayView<ArrayView<CloudSpan>> m_cameraSpans;
    gx::ShaderPackAsset m_shaders;  // "pipeline.fxp"
    OwnId<TextureId> m_probeColor;  // "DynamicProbesC", one layer per slot
    OwnId<TextureId> m_probeDepth;  // "DynamicProbesD"
    ArrayPtr<OwnId<ConstantBufferId>> m_probeConstants;
    ArrayPtr<OwnId<ConstantBufferId>> m_emissiveConstants;
    ArrayPtr<const gx::StateGroup*> m_probeStates;
    const gx::StateGroup* m_splatTechnique = nullptr;
    const gx::StateGroup* m_copyTechnique = nullptr;
    gx::RenderPass* m_splatPass = nullptr;
    gx::RenderPass* m_blurPass = nullptr;
    gx::RenderPass* m_copyPass = nullptr;
    const gx::ClearCommand* m_clear = nullptr;
    const gx::StateGroup* m_fullscreenGeo = nullptr;
    OwnId<ResourceListId> m_copySrc;
    OwnId<ResourceListId> m_copyDst;
    OwnId<ConstantBufferId> m_screenCopyConstants;
    const gx::StateGroup* m_copyStates = nullptr;
    OwnId<TextureId> m_blurTarget;  // "DynamicProbesT"
    ArrayPtr<OwnId<TextureId>> m_colorSlices;  // one view per slot; empty before Initialize
    ArrayPtr<OwnId<TextureId>> m_depthSlices;
    gx::FlattenedComputeState m_copyDispatch{};
    bool m_copyDispatchValid = false;
    s32 m_mipCount = s32(kMipCount);
    u32 m_emissiveCursor = 0;
    gx::Pool<Probe, 1> m_probes;
    s32 m_probesAdded = 0;
    s32 m_nextProbe = 0;
    s32 m_maxDrawPerFrame = 4;
    float m_pointRadius = 35.0f;    // "Point Radius"
    float m_gatherRadius = 1.0f;    // "Gather Radius"
    float m_depthThreshold = 0.5f;  // "Depth Threshold"
    float m_alphaRange = 40.0f;     // "Alpha Range"
    float m_maxAlpha = 0.99f;       // "Max Alpha"
    float m_lerpSpeed = 0.05f;      // "Lerp Speed"
    bool m_disableProbes = false;   // "Disable probes"
    bool m_clearLighting = true;    // the cloud's lighting is cleared at the next enabled frame
    DynamicProbesDevWindow* m_devWindow = nullptr;
    gx::GpuDevice* m_device = nullptr;  // the last BeginFrame's, for the window's viewer

private:
    bool IsProbe(u32 handle) const { return handle != 0 && m_probes.IsValidId(handle); }
    void DrawDevWindow();
    // A missing technique is reported once; its steps are skipped.
    bool m_reportedMissingSplat = false;
    bool m_reportedMissingCopy = false;
};

// One span list per camera (planes six per camera's frustum index) over the
// lit clouds; visible clusters with touching ids merge. In frame.
ArrayView<ArrayView<CloudSpan>> FrustumCullPointClouds(Scope& frame, const PointCloudScene& scene,
                                                       ArrayView<const gx::SceneCamera> cameras,
                                                       ArrayView<const TVec4<float>> planes);
// visible[i] = sphere i (xyz and radius in four arrays, padded to a multiple
// of 4 with negative radii, 16-byte aligned) is inside all six planes
// (dot(plane.xyz, centre) + plane.w < radius), four at a time.
void FrustumTestClusters(const float* xs, const float* ys, const float* zs, const float* rs, u32 padded,
                         const TVec4<float>* planes, u8* visible);
// One span list per sphere (xyz, radius) over every cloud but kind 1, with
// the materials' kinds and colours; emissive spans never merge. visible:
// the clusters that touched a sphere.
ArrayView<ArrayView<CloudSpan>> SphereCullPointClouds(Scope& frame, const PointCloudScene& scene,
                                                      ArrayView<const TVec4<float>> spheres, u32& visible);

}  // namespace tavik
