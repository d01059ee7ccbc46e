#pragma once
// What the upgrades ask of the materials their effect models are drawn
// with: one per effect submesh, keyed by its node, whose emissive colour the
// render task writes. The render side answers it with hologram materials;
// the upgrades hold only this, so they never reach the renderer's code.
//
// Threads: the render task of one frame, as the materials' own calls.
#include "tavik/core/math/vec.h"
#include "tavik/core/types.h"

namespace tavik {

namespace gx {
class GpuContext;
class GpuDevice;
class ModelAsset;
class StateGroupWriter;
struct MdlSubmesh;
}  // namespace gx

class UpgradeEffectMaterials {
public:
    // The submesh's material under key, its states into writer; false when
    // none was made.
    virtual bool Register(gx::GpuDevice& device, const gx::ModelAsset& asset, const gx::MdlSubmesh& submesh, u32 key,
                          gx::StateGroupWriter& writer) = 0;
    // The writes of a frame go between these two.
    virtual void BeginEdit(gx::GpuContext& context) = 0;
    virtual void EndEdit(gx::GpuContext& context) = 0;
    // Into every material of key; a key without materials changes nothing.
    virtual void SetEmissiveRGB(u32 key, const TVec3<float>& rgb) = 0;

protected:
    ~UpgradeEffectMaterials() = default;
};

}  // namespace tavik
