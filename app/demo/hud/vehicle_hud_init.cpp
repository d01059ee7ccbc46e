// The vehicle HUDs' precache, markup and graphics steps, as the scene's
// loading stages and shutdown run them.
#include <cstring>

#include "hud/vehicle_hud.h"
#include "config/game_systems.h"
#include "gameplay/vehicle_hud_lua.h"
#include "gameplay/gameplay_hooks.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/log.h"
#include "tavik/core/memory_tags.h"
#include "tavik/core/profile.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/gx/gpu_format.h"
#include "tavik/lua/lua_call.h"

namespace tavik {

void VehicleHud::Precache(GameSystems& systems, AssetScope& assets) {
    LuaState* lua = systems.m_lua.Get();
    // Without a Lua state the HUD sheet and the type check are both skipped.
    if (!lua || !lua->L) return;
    const HudConfig config = ScriptGetHudConfig<HudConfig>(*lua);
    // A null or empty texture name leaves m_hudSheet as it was.
    if (config.texture.strName && config.texture.strName[0] && systems.m_textureFactory)
        m_hudSheet = systems.m_textureFactory->Load(assets, config.texture);
    // The cast turns a negative type into a large number, so one comparison covers both ends.
    tqAssertMsg(u32(m_hudtype) < config.geo.Length(), "(uint)m_hudtype < c.geo.Size()");
}

void VehicleHud::InitializeMarkup(Scope& scope) {
    m_reloadMarkup = false;
    if (m_markup.context) return;
    // The context must exist before the document is loaded, because measuring the parts needs its
    // layout. A repeated call keeps the existing context.
    m_markup.context = MarkupDeferredContext::New(scope, kMarkupSize, kMarkupSize, kMarkupName);
    LoadMarkupDocument();
}

void VehicleHud::InitializeGraphics(gx::GpuDevice& device) {
    // A repeated call keeps the texture already made.
    if (m_rmlTexture.Get().IsValid()) return;
    m_rmlTexture = device.CreateTexture(nullptr, {kMarkupName, memory_tags::gpu::kMarkup}, kRmlTextureFlags,
                                        kMarkupSize, kMarkupSize, 1, 1, gx::TextureFormat::RGBA8);
}

void VehicleHud::DisposeGraphics(gx::GpuDevice& device) {
    // The id is read before the member is cleared, so a second call finds nothing to release.
    const TextureId texture = m_rmlTexture.Get();
    m_rmlTexture = TextureId();
    if (texture.IsValid()) device.ReleaseTexture(texture);
}


}  // namespace tavik
