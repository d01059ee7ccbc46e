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
#include "tavik/rendering/streaming_model_pool.h"
#include "tavik/gx/model_group.h"

namespace tavik {

namespace {

// What the precache reads of "GetHudConfig": the number of geometry entries
// and the sheet texture's name.
struct VehicleHudConfigRead {
    u32 numGeo = 0;
    char texture[128] = {};
    char geo[128] = {};  // the entry of the HUD's kind, when it is a name
};

VehicleHudConfigRead ReadVehicleHudConfig(LuaState& lua, s32 hudtype) {
    VehicleHudConfigRead none;
    if (!IsLuaFunction(lua.L, "GetHudConfig")) return none;
    return LuaPCallResult<0>(lua, LuaGlobalKey("GetHudConfig"), 1, none,
                             [hudtype](lua_State* L, int first, VehicleHudConfigRead& out, LuaErrorSink sink) {
                                 if (!lua_istable(L, first)) {
                                     LuaRaiseArgError(L, first, "Expected HudConfig", sink);
                                     return;
                                 }
                                 lua_getfield(L, first, "geo");
                                 if (lua_istable(L, -1)) {
                                     out.numGeo = u32(lua_objlen(L, -1));
                                     if (hudtype >= 0 && u32(hudtype) < out.numGeo) {
                                         lua_rawgeti(L, -1, hudtype + 1);
                                         size_t n = 0;
                                         const char* name = lua_type(L, -1) == LUA_TSTRING ? lua_tolstring(L, -1, &n) : nullptr;
                                         if (name && n < sizeof(out.geo)) memcpy(out.geo, name, n + 1);
                                         lua_pop(L, 1);
                                     }
                                 }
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
    const VehicleHudConfigRead config = ReadVehicleHudConfig(*lua, m_hudtype);
    memcpy(m_geoName, config.geo, sizeof(m_geoName));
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

void VehicleHud::AcquireStreamingAssets(StreamingModelPool* pool, u32 flags) {
    if (!pool || !m_geoName[0] || m_streamingId) return;
    const StreamingModelId id = pool->Open("VehicleHud", 1, flags);
    StreamingModelGroup* group = id.IsValid() ? (*pool)[id] : nullptr;
    if (!group) return;
    m_streamingId = id.Value();
    m_modelId = group->Request(AssetName(m_geoName));
    group->Close();
}

void VehicleHud::AcquireStreamingAssets(const HudConfig& config, StreamingModelPool* pool) {
    if (!pool) return;
    if (!tqVerifyMsg(m_hudtype >= 0 && u32(m_hudtype) < config.geo.Size(), "(uint)m_hudtype < c.geo.Size()")) return;
    const AssetName& model = config.geo[u32(m_hudtype)];
    // The precache names the model without streaming it.
    if (model.name == Fnv32a(m_geoName) && (m_streamingId || !m_geoName[0])) return;
    if (m_streamingId) pool->Release(StreamingModelId(m_streamingId));
    m_streamingId = 0;
    m_modelId = 0;
    m_geoName[0] = 0;
    const char* name = model.strName ? model.strName : "";
    if (!tqVerifyMsg(name[0] && strlen(name) < sizeof(m_geoName), "m_modelName.hash != AssetName().hash")) return;
    memcpy(m_geoName, name, strlen(name) + 1);
    AcquireStreamingAssets(pool, 0);
}

void VehicleHud::UpdateSceneHidden(StreamingModelPool* pool) {
    if (!pool || !m_streamingId || !m_modelId) return;
    StreamingModelGroup* group = (*pool)[StreamingModelId(m_streamingId)];
    if (gx::ModelGroup* models = group ? group->Group() : nullptr) models->SetVisible(gx::ModelId(m_modelId), false);
}

}  // namespace tavik
