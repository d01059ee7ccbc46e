// The vehicle HUDs' precache, markup and graphics steps, and the simple
// HUD's markup, as the scene's loading stages and shutdown run them.
#include <lua.hpp>

#include <cstring>

#include "hud/vehicle_hud.h"
#include "loop/game_systems.h"
#include "render/menu_config.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/log.h"
#include "tavik/core/memory_tags.h"
#include "tavik/core/profile.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/gx/gpu_format.h"
#include "tavik/lua/lua_call.h"

namespace tavik {

namespace {

// What the precache reads of "GetHudConfig": the number of geometry entries
// and the sheet texture's name.
struct VehicleHudConfigRead {
    u32 numGeo = 0;
    char texture[128] = {};
};

VehicleHudConfigRead ReadVehicleHudConfig(LuaState& lua) {
    VehicleHudConfigRead none;
    if (!IsLuaFunction(lua.L, "GetHudConfig")) return none;
    return LuaPCallResult<0>(lua, LuaGlobalKey("GetHudConfig"), 1, none,
                             [](lua_State* L, int first, VehicleHudConfigRead& out, LuaErrorSink sink) {
                                 if (!lua_istable(L, first)) {
                                     LuaRaiseArgError(L, first, "Expected HudConfig", sink);
                                     return;
                                 }
                                 lua_getfield(L, first, "geo");
                                 if (lua_istable(L, -1)) out.numGeo = u32(lua_objlen(L, -1));
                                 lua_pop(L, 1);
                                 lua_getfield(L, first, "texture");
                                 size_t length = 0;
                                 const char* text = lua_isstring(L, -1) ? lua_tolstring(L, -1, &length) : nullptr;
                                 if (text && length < sizeof(out.texture)) memcpy(out.texture, text, length + 1);
                                 lua_pop(L, 1);
                             });
}

}  // namespace

void VehicleHud::Precache(GameSystems& systems, AssetScope& assets) {
    LuaState* lua = systems.m_lua.Get();
    if (!lua) return;
    const VehicleHudConfigRead config = ReadVehicleHudConfig(*lua);
    if (config.texture[0] && systems.m_textureFactory) {
        // The factory keeps its own copy of the name.
        m_hudSheet = systems.m_textureFactory->Load(assets, AssetName(config.texture));
    }
    // A HUD type the configuration has no geometry for draws no model.
    m_hasGeometry = u32(m_hudtype) < config.numGeo;
    if (!m_hasGeometry) {
        tqLogWarn("VehicleHud", "HUD type %d has no geometry in the HUD configuration (%u entries)", m_hudtype,
                  config.numGeo);
    }
}

void VehicleHud::InitializeMarkup(Scope& scope) {
    m_reloadMarkup = false;
    if (m_markup.context) return;
    m_markup.context = MarkupDeferredContext::New(scope, kMarkupSize, kMarkupSize, kMarkupName);
    LoadMarkupDocument();
}

void VehicleHud::LoadMarkupDocument() { m_markup.Load(kDocument); }

void VehicleHud::InitializeGraphics(gx::GpuDevice& device) {
    if (m_rmlTexture.Get().IsValid()) return;
    m_rmlTexture = device.CreateTexture(nullptr, {kMarkupName, memory_tags::gpu::kMarkup}, kRmlTextureFlags,
                                        kMarkupSize, kMarkupSize, 1, 1, gx::TextureFormat::RGBA8);
}

void VehicleHud::DisposeGraphics(gx::GpuDevice& device) {
    const TextureId texture = m_rmlTexture.Get();
    m_rmlTexture = TextureId();
    if (texture.IsValid()) device.ReleaseTexture(texture);
}

void VehicleHud::DisposeMarkup() {
    tqPROFILE_ZONE("VehicleHud_DisposeMarkup");
    m_markup.Dispose();
}

SimpleVehicleHud::SimpleVehicleHud(Scope& scope) {
    tqPROFILE_ZONE("SimpleVehicleHud");
    m_markup.Create(scope, kWidth, kHeight, "hud", "hud.rml");
}

void SimpleVehicleHud::DisposeMarkup() { m_markup.Dispose(); }

}  // namespace tavik
