#pragma once
// Order-independent transparency. Transparent surfaces are not sorted: the
// stage gathers them into off-screen targets while the scene is drawn, then
// composites them over the lit opaque scene. Two variants behind one holder:
// weighted blending (WbOitStage, no compute) and per-pixel fragment lists
// (PllOitStage, feature level 11_0).
//
// Threads: built, resolved and submitted on the window (GPU) thread. The
// mesh initializers run wherever a scene compiles its draw items; they only
// read the stage.
#include <initializer_list>

#include "render/flat_camera_stages.h"
#include "tavik/core/array.h"
#include "tavik/core/owner.h"
#include "tavik/core/ptr.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/gx/model_list.h"
#include "tavik/gx/render_pass.h"
#include "tavik/gx/shader_pack.h"
#include "tavik/gx/state_group.h"

namespace tavik {

class WbOitStage;
class PllOitStage;

// What one view hands the stage.
struct OitView {
    const FlatCameraStages* lists = nullptr;         // the view's stage lists
    const gx::StateGroupRanges* geometry = nullptr;  // full-screen geometry (its first draw is used)
    const gx::StateGroup* postGroup = nullptr;       // may be null
    TextureId opaque;                                // A: the lit opaque scene
    TextureId second;                                // B: the other colour target
    TextureId motion;                                // 0: none
    TextureId depth;
    const gx::RenderPassViewport* viewport = nullptr;  // null: the whole target
};

// The mesh groups both variants hand to meshes whose material technique
// carries the tag "SoftAlpha": "On" (any case) gets meshGroup; "Optional"
// gets it only when the material blends; no tag gets none; any other value
// is reported ("false") and gets none.
const gx::StateGroup* SoftAlphaMeshGroup(gx::GpuDevice& device, const gx::Technique* technique,
                                         const gx::StateGroup* materialState, const gx::StateGroup* meshGroup);
// The same for a model's submesh: its material's technique and state group.
const gx::StateGroup* SoftAlphaMeshGroup(gx::GpuDevice& device, const gx::ModelAsset* asset,
                                         const gx::MdlSubmesh* submesh, const gx::StateGroup* meshGroup);

// Draw groups without the null entries; at most 16.
struct OitGroupStack {
    const gx::StateGroup* groups[16];
    u32 count = 0;

    OitGroupStack(std::initializer_list<const gx::StateGroup*> list, ArrayView<const gx::StateGroup* const> more = {});
    ArrayView<const gx::StateGroup* const> View() const { return {groups, count}; }
};

class OitStage {
public:
    // Allocates the holder and its variant in scope; the variant's destructor
    // runs when scope unwinds. baseGroups: the pipeline's default groups;
    // mirrorGroup: its transparency group. The two flags are read by
    // neither variant.
    static OitStage* Create(Scope& scope, gx::GpuDevice& device, TextureId lightingTarget, TextureId depth,
                            TextureId motion, ArrayView<const gx::StateGroup* const> baseGroups,
                            const gx::StateGroup* mirrorGroup, bool flag0, bool flag1, bool perPixelLists,
                            bool oitVariant3);

    // "plloit" and "plloit_compute", or "wboit", from the pipeline's pack.
    void ResolveShaders(const gx::ShaderPackInfo& pack);
    // Records the view's transparency; the texture that holds the scene
    // afterwards.
    TextureId Submit(Scope& scope, gx::GpuContext& context, const OitView& view);
    // {the variant's initializer, the variant}.
    gx::MeshInitializer GetMeshInitializer() const;

    Ptr<WbOitStage> wb;
    Ptr<PllOitStage> pll;
};

namespace internal {
// The slot of the collection shaders' common list, and the blend factors
// the stages use.
constexpr u32 kOitCommonSlot = 6;
constexpr u32 kBlendZero = 0, kBlendOne = 1, kBlendInvSrcColour = 3, kBlendInvSrcAlpha = 5, kBlendSrc1Colour = 13;
// The graphics or compute technique state of a pack; null, reported
// ("idx >= 0"), when the pack lacks it.
const gx::StateGroup* FindTechniqueState(const gx::ShaderPackInfo& pack, const char* name, bool compute);
// The RGBA clear of one target per entry; the rest keep their contents.
gx::ClearCommand* MakeTargetClears(Scope& scope, ArrayView<const float* const> colours);
// The depth target as the collection shaders read it: itself when it is a
// read-only depth view, else none.
TextureId ReadOnlyDepth(gx::GpuDevice& device, TextureId depth);
// A group of only this depth-stencil state.
const gx::StateGroup* DepthStencilGroup(Scope& scope, gx::GpuDevice& device, const gx::DepthStencilDesc& desc);
// Depth test and writes off: the group transparent meshes get.
const gx::StateGroup* NoDepthGroup(Scope& scope, gx::GpuDevice& device);
// The mirror composite's pass state: no depth test, stencil equal to 1.
const gx::PassState* MirrorCompositeState(gx::RenderPassWriter& writer, Scope& scope, gx::GpuDevice& device);
// Draws the full-screen triangle with the stack in pass, compiled in scope.
void SubmitFullscreen(Scope& scope, gx::GpuDevice& device, gx::GpuContext& context, const gx::RenderPass& pass,
                      const gx::StateGroupRanges& geometry, const OitGroupStack& stack,
                      const char* itemName = "oit quad");
// Releases a held id and clears the holder.
template <class Id, class Release>
void ReleaseId(OwnId<Id>& held, Release release) {
    if (held.Get().IsValid()) release(held.Get());
    held = Id();
}
}  // namespace internal

}  // namespace tavik
