#pragma once
// Contrast adaptive sharpening of the final image in one compute pass of
// 16 x 16-pixel tiles, without scaling. Inert while the pipeline's pack
// lacks "ffx_cas_compute".
//
// Threads: resolved and submitted on the window (GPU) thread; the
// pipeline's developer window edits the settings there too.
#include <cstddef>

#include "tavik/core/owner.h"
#include "tavik/core/ptr.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/gx/shader_pack.h"
#include "tavik/gx/state_group.h"

namespace tavik {

// The "sharpen" buffer: the set-up of equal input and output sizes.
struct SharpenConstants {
    float scale[2];   // input over output size: 1, 1
    float offset[2];  // the half-pixel offsets: 0, 0
    float sharp;      // -1 / lerp(8, 5, sharpness)
    u32 sharpHalf;    // sharp as a half float in the low 16 bits
    float eight;
    u32 zero;
};
static_assert(sizeof(SharpenConstants) == 32 && offsetof(SharpenConstants, sharp) == 16);

class SharpenStage {
public:
    static constexpr u32 kOptionMask = 0xF;

    explicit SharpenStage(gx::GpuDevice& device);
    ~SharpenStage();
    SharpenStage(const SharpenStage&) = delete;
    SharpenStage& operator=(const SharpenStage&) = delete;

    // Keeps the state of "ffx_cas_compute" when the pack has it; a pack
    // without it leaves the stage as it was.
    void ResolveShaders(const gx::ShaderPackInfo& pack);
    // Sharpens source into destination; returns destination, left untouched
    // while the technique is missing.
    TextureId Submit(Scope& scope, gx::GpuContext& context, TextureId source, TextureId destination);

    // The constants for a sharpness, clamped to [0, 1] first.
    static SharpenConstants Constants(float sharpening);
    u32 Options() const { return 1u | (fast ? 2u : 0u) | (betterDiagonals ? 4u : 0u); }

    Ptr<gx::GpuDevice> m_device;
    const gx::StateGroup* stateShader = nullptr;  // "ffx_cas_compute"
    OwnId<ConstantBufferId> m_constants;          // "sharpen"
    float sharpening = 0.85f;                     // "Sharpening"
    bool enabled = true;                          // "Enabled": the pipeline runs the stage only when set
    bool fast = true;                             // "Fast"
    bool betterDiagonals = false;                 // "Better Diagonals"

private:
    OwnId<ResourceListId> m_target;  // the read-write target list of the pass: the destination
};

// The IEEE half float nearest to value (ties to even), as its 16 bits.
u16 FloatToHalfBits(float value);

}  // namespace tavik
