#include "menu/game_mode_select_menu.h"

#include "render/menu_depth_states.h"
#include "render/menu_renderer.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/profile.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/gx/state_group.h"
#include "tavik/gx/texture_factory.h"

namespace tavik {

const gx::StateGroup* CreateHoloScreenStates(Scope& scope, gx::GpuDevice& device, TextureId background,
                                             TextureId clouds, OwnId<ResourceListId>& list) {
    return CreateHoloScreenStates(scope, device, background, clouds, TextureId(), 0, list);
}

const gx::StateGroup* CreateHoloScreenStates(Scope& scope, gx::GpuDevice& device, TextureId background,
                                             TextureId clouds, TextureId third, u32 shaderOptions,
                                             OwnId<ResourceListId>& list) {
    const ResourceId items[3] = {background, clouds, third};
    list = device.CreateResourceList({"GameMode"}, 3, 3, items);

    gx::StateGroupWriter writer;
    writer.Begin(device, &scope);
    if (shaderOptions) writer.SetShaderOptions(shaderOptions, shaderOptions);
    writer.SetResourceList(1, list.Get());
    writer.SetDepthStencil(MenuDepthTestedDesc());
    return writer.End();
}

void GameModeSelectMenu::InitializeGraphics(Scope& scope, gx::GpuDevice& device, MenuRenderer& menu) {
    if (!tqVerifyMsg(m_background && m_clouds && m_image, "m_background && m_clouds && m_image")) return;
    const gx::StateGroup* states =
        CreateHoloScreenStates(scope, device, m_background->Id(), m_clouds->Id(), m_resourceList);
    const s32 key = menu.AddMaterial(device, m_image->Id(), "hologram_menu_unlit_edgeglow", states);
    m_materialKey = key < 0 ? kNoMaterial : u32(key);
}

void GameModeSelectMenu::RenderGraphics(float, const GameModeSelectVisual& visual, MenuRenderer& menu) const {
    if (!visual.visible) return;
    tqPROFILE_ZONE("GameModeSelectMenu_RenderGraphics");
    HologramMaterialCollection& materials = menu.Materials();
    materials.SetEmissive(m_materialKey, visual.glow.emissive);
    materials.SetHoloFxTint(m_materialKey, visual.glow.holoFxTint);
    materials.SetEdgeGlow(m_materialKey, visual.glow.edgeGlow);
    const CurvedMenuSetup& s = visual.setup;
    for (const GameModeSelectQuadGroup& group : visual.quadGroups) {
        MenuRenderer::CurvedPlacement placement;
        placement.quads = group.quads;
        placement.circlePosition = TVec4FromVec3(s.circlePosition, 1.0f);
        placement.up = TVec4FromVec3(s.up, 0.0f);
        placement.radiusBase = s.radiusBase;
        placement.radiusSecondary = s.radiusSecondary;
        placement.heightSecondary = s.heightSecondary;
        placement.rotation = DegToRad(s.rotation);
        menu.AddQuadsCurved3D(s32(group.materialKey), placement, s.curveSegmentSize, s.innerBevel, s.outerBevel);
    }
}

HoloEdgeGlowSetup LuaCallHoloEdgeGlow(LuaState& state, const LuaTableFunction& function, s32 argument) {
    return LuaCallRecord<HoloEdgeGlowSetup, 1>(state, function, argument);
}

}  // namespace tavik

tqREGISTER_TYPE(tavik::HoloEdgeGlowSetup);
