#pragma once
// Lighting probes that follow moving objects (the vehicles): each probe is
// anchored to a scene node at an offset in the node's space and has a layer
// of the probe texture array, which its owner binds for its materials.
//
// Threads: the render data's frame, one caller after another; no lock.
#include "tavik/core/array.h"
#include "tavik/core/math/mat4.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/owner.h"
#include "tavik/gx/gpu_ids.h"
#include "tavik/gx/gpu_pool.h"

namespace tavik {

class Scope;
struct PointCloudScene;
namespace gx {
class GpuContext;
class GpuDevice;
}

class DynamicProbes {
public:
    static constexpr u32 kCapacity = 128;
    static constexpr u32 kProbeSize = 128;  // texels per side of a probe's texture
    static constexpr u32 kMipCount = 6;     // log2(kProbeSize) - 1

    struct Probe {
        TVec4<float> position{};  // world position, followed each frame
        TVec4<float> offset{};    // anchor point in the node's space, w 1
        u32 node = 0;           // 0: follows nothing
        bool cleared = false;   // the texture holds only the clear colour
    };

    // The probe records come from scope.
    explicit DynamicProbes(Scope& scope);
    // The owned ids check that DisposeGraphics released them.
    ~DynamicProbes() = default;
    DynamicProbes(const DynamicProbes&) = delete;
    DynamicProbes& operator=(const DynamicProbes&) = delete;

    // The probe texture array and one view per slot.
    void Initialize(Scope& scope, gx::GpuDevice& device);
    void DisposeGraphics(gx::GpuDevice& device);

    // A probe following node: its handle (slot + 1), 0 when every slot is taken.
    u32 AddProbe(u32 node);
    // Frees the slot of a handle; 0 or a free handle is reported and ignored.
    void RemoveProbe(u32 handle);
    // The owner's per-frame anchor; an unknown handle is reported and ignored.
    void SetAnchor(u32 handle, u32 node, const TVec4<float>& offset);
    // The probe of a handle; null when it names none.
    const Probe* Find(u32 handle) const;
    // The probe's lighting texture; 0 without one (no handle, or before
    // Initialize).
    TextureId ProbeTexture(u32 handle) const;

    // Blends the colour this camera saw into the cloud's lighting; needs
    // this frame's BeginFrame.
    void ScreenToCloud(Scope& frame, gx::GpuContext& context, u32 cameraIdx, TextureId colour, TextureId depth,
                       const Mat4& viewProjection, const Mat4& inverseProjection);

    u32 NumProbes() const { return m_probes.Slots().Count(); }
    s32 ProbesAdded() const { return m_probesAdded; }

private:
    bool IsProbe(u32 handle) const { return handle != 0 && m_probes.IsValidId(handle); }

    const PointCloudScene* m_scene = nullptr;  // the last BeginFrame's
    gx::Pool<Probe, 1> m_probes;
    s32 m_probesAdded = 0;
    OwnId<TextureId> m_probeColor;           // "DynamicProbesC", one layer per slot
    ArrayPtr<OwnId<TextureId>> m_colorSlices;  // one view per slot; empty before Initialize
};

}  // namespace tavik
