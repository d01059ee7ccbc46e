#pragma once
// What a car's render model asks of the lighting probes that follow moving
// objects: a probe anchored to its root node and moved with it every frame,
// and the probe's texture for its materials. The renderer's probes answer it;
// the model holds only this, so it never reaches the renderer's own code.
// Without them (tools, tests) the car has no probe.
//
// Threads: the render task's, one car after another.
#include "tavik/core/math/vec.h"
#include "tavik/core/types.h"
#include "tavik/gx/gpu_ids.h"

namespace tavik {

class VehicleProbeHooks {
public:
    // A probe following node: its handle, 0 when none is left.
    virtual u32 AddProbe(u32 node) = 0;
    // The probe's anchor for this frame: node 0 follows nothing.
    virtual void SetAnchor(u32 handle, u32 node, const TVec4<float>& offset) = 0;
    // The probe's lighting texture; 0 without one.
    virtual TextureId ProbeTexture(u32 handle) const = 0;

protected:
    ~VehicleProbeHooks() = default;
};

}  // namespace tavik
