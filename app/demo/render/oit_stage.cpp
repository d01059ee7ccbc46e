/*
 * Puts two transparency implementations behind one stage and supplies the state groups, clears and
 * full-screen draws that passes share. Create picks the implementation once, and later calls
 * branch on whether pll is set, so exactly one of pll and wb is in use. ResolveShaders and Submit
 * forward to it, and GetMeshInitializer exposes its callback. The soft-alpha functions decide from
 * a technique's tag whether a mesh's group is used at all.
 */
#include "render/oit_stage.h"

#include <cstring>

#include "render/plloit_stage.h"
#include "render/wboit_stage.h"
#include "tavik/core/alloc/scope.h"

namespace tavik {

namespace {

// Folds ASCII letters only. The loop stops at the shorter string's end, and the last test then
// requires both to have ended: "On" matches "ON" but not "One". Neither pointer may be null.
bool EqualIgnoringCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        const char ca = (*a >= 'A' && *a <= 'Z') ? char(*a - 'A' + 'a') : *a;
        const char cb = (*b >= 'A' && *b <= 'Z') ? char(*b - 'A' + 'a') : *b;
        if (ca != cb) return false;
    }
    return *a == *b;
}

}  // namespace

// Keeps the order given, with list before more. Null entries are skipped, so callers can pass
// optional groups directly; a group beyond the array's capacity is reported and dropped.
OitGroupStack::OitGroupStack(std::initializer_list<const gx::StateGroup*> list,
                             ArrayView<const gx::StateGroup* const> more) {
    auto add = [this](const gx::StateGroup* g) {
        if (g && tqVerifyMsg(count < std::size(groups), "count < 16")) groups[count++] = g;
    };
    for (const gx::StateGroup* g : list) add(g);
    for (u32 i = 0; i < more.Size(); ++i) add(more[i]);
}

// Returns meshGroup or null. A technique without the tag gives null, "On" in any case gives the
// group, and "Optional", compared exactly, gives it only when the material's blend state blends
// some target. A null materialState counts as not blending. Other values assert and give null.
const gx::StateGroup* SoftAlphaMeshGroup(gx::GpuDevice& device, const gx::Technique* technique,
                                         const gx::StateGroup* materialState, const gx::StateGroup* meshGroup) {
    const char* softAlpha = technique ? technique->Tag("SoftAlpha") : nullptr;
    if (!softAlpha) return nullptr;
    if (EqualIgnoringCase(softAlpha, "On")) return meshGroup;
    if (std::strcmp(softAlpha, "Optional") == 0)
        return materialState && gx::StateDb::BlendsAnyTarget(device, materialState->Blend()) ? meshGroup : nullptr;
    tqAssertMsg(false, "false");
    return nullptr;
}

// Looks up the submesh's material and its technique by name in the material's shader pack, then
// applies the tag rule above. A missing asset, submesh, pack or technique quietly yields null.
const gx::StateGroup* SoftAlphaMeshGroup(gx::GpuDevice& device, const gx::ModelAsset* asset,
                                         const gx::MdlSubmesh* submesh, const gx::StateGroup* meshGroup) {
    if (!asset || !submesh) return nullptr;
    const u32 material = submesh->materialIndex;
    const gx::ShaderPackInfo* pack = asset->MaterialShaderAsset(material).Reflect(device);
    if (!pack) return nullptr;
    const s32 idx = pack->GraphicsTechniqueIndex(asset->MaterialShaderTechnique(material));
    if (idx < 0) return nullptr;
    return SoftAlphaMeshGroup(device, pack->GraphicsTechniques(u32(idx)), asset->MaterialStateGroup(material),
                              meshGroup);
}

// perPixelLists alone selects the implementation. The two unnamed flags have no effect, and motion
// and oitVariant3 reach only the per-pixel list stage.
OitStage* OitStage::Create(Scope& scope, gx::GpuDevice& device, TextureId lightingTarget, TextureId depth,
                           TextureId motion, ArrayView<const gx::StateGroup* const> baseGroups,
                           const gx::StateGroup* mirrorGroup, bool, bool, bool perPixelLists, bool oitVariant3) {
    OitStage* stage = scope.New<OitStage>();
    if (perPixelLists)
        stage->pll =
            scope.New<PllOitStage>(scope, device, lightingTarget, depth, motion, baseGroups, mirrorGroup, oitVariant3);
    else
        stage->wb = scope.New<WbOitStage>(scope, device, lightingTarget, depth, baseGroups, mirrorGroup);
    return stage;
}

void OitStage::ResolveShaders(const gx::ShaderPackInfo& pack) {
    if (pll)
        pll->ResolveShaders(pack);
    else
        wb->ResolveShaders(pack);
}

TextureId OitStage::Submit(Scope& scope, gx::GpuContext& context, const OitView& view) {
    if (pll) return pll->Submit(scope, context, view);
    // The view is copied so that motion can be cleared for this path without changing the caller's
    // view.
    OitView withoutMotion = view;
    withoutMotion.motion = TextureId();
    return wb->Submit(scope, context, withoutMotion);
}

// userData is a bare pointer to the chosen stage and matches the function set beside it; the two
// must be changed together, and the stage must outlive the initializer's use.
gx::MeshInitializer OitStage::GetMeshInitializer() const {
    gx::MeshInitializer init;
    if (pll) {
        init.function = &PllOitStage::MeshInitializer;
        init.userData = pll.Get();
    } else {
        init.function = &WbOitStage::MeshInitializer;
        init.userData = wb.Get();
    }
    return init;
}

namespace internal {

// The index is checked before the cast to u32, since a negative one would turn into a huge index.
// The caller gets null after the report.
const gx::StateGroup* FindTechniqueState(const gx::ShaderPackInfo& pack, const char* name, bool compute) {
    const s32 idx = compute ? pack.ComputeTechniqueIndex(name) : pack.GraphicsTechniqueIndex(name);
    if (!tqVerifyMsg(idx >= 0, "idx >= 0")) return nullptr;
    return compute ? pack.ComputeTechniqueState(u32(idx)) : pack.GraphicsTechniqueState(u32(idx));
}

// Each entry of colours must point to a full rgba value, which is copied here. Depth and stencil
// are set to restore, so only colour is cleared.
gx::ClearCommand* MakeTargetClears(Scope& scope, ArrayView<const float* const> colours) {
    gx::ClearSettingsMrt settings{};
    settings.numTargets = u8(colours.Size());
    for (u32 i = 0; i < colours.Size() && i < 8; ++i) {
        settings.color[i].mode = gx::ClearMode::Clear;
        std::memcpy(settings.color[i].rgba, colours[i], sizeof(settings.color[i].rgba));
    }
    settings.depthMode = gx::ClearMode::Restore;
    settings.stencilMode = gx::ClearMode::Restore;
    return gx::MakeClearCommand(scope, settings);
}

const gx::StateGroup* DepthStencilGroup(Scope& scope, gx::GpuDevice& device, const gx::DepthStencilDesc& desc) {
    gx::StateGroupWriter w;
    w.Begin(device, &scope);
    w.SetDepthStencil(desc);
    return w.End();
}

const gx::StateGroup* NoDepthGroup(Scope& scope, gx::GpuDevice& device) {
    gx::DepthStencilDesc off;
    off.depthTest = 0;
    off.depthWrite = 0;
    return DepthStencilGroup(scope, device, off);
}

// Limits drawing to pixels whose stencil value is 1. Both faces get the same test, so the result
// does not depend on the winding of the geometry, and depth plays no part.
const gx::PassState* MirrorCompositeState(gx::RenderPassWriter& writer, Scope& scope, gx::GpuDevice& device) {
    gx::DepthStencilDesc stencil;
    stencil.depthTest = 0;
    stencil.depthWrite = 0;
    stencil.stencilTest = 1;
    stencil.stencilRef = 1;
    stencil.stencilReadMask = 0xFF;
    stencil.front.func = 2;  // equal
    stencil.back.func = 2;
    return writer.CreatePassState(DepthStencilGroup(scope, device, stencil), nullptr);
}

// Draws only the first range of the geometry: a range from 3 to 6 gives count 3 at offset 3.
void SubmitFullscreen(Scope& scope, gx::GpuDevice& device, gx::GpuContext& context, const gx::RenderPass& pass,
                      const gx::StateGroupRanges& geometry, const OitGroupStack& stack, const char* itemName) {
    gx::DrawItemWriter writer;
    writer.Begin(device, &scope);
    writer.BeginPass(pass);
    gx::DrawDesc draw;
    draw.count = s32(geometry.ranges[0].end - geometry.ranges[0].begin);
    draw.vbOffset = s32(geometry.ranges[0].begin);
    const gx::DrawItem* quad = writer.Add(itemName, draw, stack.count, stack.groups);
    writer.EndPass();
    writer.End();
    const gx::DrawItemKey key{0, quad};
    // If no draw item could be made, the pass is still submitted with an empty list. The list
    // points into the local key, so it is valid only during this call.
    context.Submit(pass, quad ? gx::DrawList{1, sizeof(key), &key.item} : gx::DrawList{});
}

// Gives an empty id unless the texture carries the ReadOnly flag, so callers must handle having no
// depth.
TextureId ReadOnlyDepth(gx::GpuDevice& device, TextureId depth) {
    return (device.GetTextureInfo(depth).flags & gx::TextureFlags::ReadOnly) ? depth : TextureId();
}

}  // namespace internal

}  // namespace tavik
