// The physics half of a car configuration: presets by name and track type,
// physics sent in as code, presets animated by speed with their tuning
// window, and the settings every vehicle shares.
#include "vehicle/vehicle_physics_config.h"

#include <imgui.h>
#include <lua.hpp>

#include <cstring>

#include "config/startup_options.h"
#include "vehicle/vd_vehicle.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/hash.h"
#include "tavik/core/log.h"
#include "tavik/core/string.h"
#include "tavik/gx/gx_lua.h"
#include "tavik/imgui/imgui_lock.h"
#include "tavik/imgui/imgui_renderer.h"
#include "vehicle/game_vehicle.h"
#include "vehicle/game_vehicle_window.h"
#include "vehicle/vehicle_script.h"

namespace tavik {

namespace {

void Store(GameVehicle& v, const VehiclePhysicsPreset& preset) {
    v.m_vehicleConfigName = preset.name;
    v.m_vehicleConfig = preset.config;
    v.m_animatedConfig = preset.animated;
}

// The physics vehicle takes the record under the vehicle lock, and only
// when it differs from the one it holds.
void Apply(GameVehicle& v) {
    if (v.m_physicsVehicle) static_cast<VdVehicle*>(v.m_physicsVehicle.Get())->Configure(v.m_vehicleConfig);
}

// Physics code comes from a peer: far more than a configuration takes, in
// bytes and in Lua instructions, is refused rather than run to the end.
constexpr size_t kMaxCustomPhysicsText = 64 * 1024;
constexpr int kCustomPhysicsInstructions = 2000000;

// Raises an error in the running code once the budget is spent; whatever
// hook was set before is back afterwards. Compiled code calls no hooks, so
// the compiler is off meanwhile (the engine never turns it off otherwise).
class InstructionLimit {
public:
    explicit InstructionLimit(lua_State* L) : m_L(L) {
        if (!L) return;
        m_hook = lua_gethook(L);
        m_mask = lua_gethookmask(L);
        m_count = lua_gethookcount(L);
        luaJIT_setmode(L, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
        lua_sethook(L, &Spent, LUA_MASKCOUNT, kCustomPhysicsInstructions);
    }
    ~InstructionLimit() {
        if (!m_L) return;
        lua_sethook(m_L, m_hook, m_mask, m_count);
        luaJIT_setmode(m_L, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_ON);
    }
    InstructionLimit(const InstructionLimit&) = delete;
    InstructionLimit& operator=(const InstructionLimit&) = delete;

private:
    static void Spent(lua_State* L, lua_Debug*) { luaL_error(L, "physics code ran past its instruction limit"); }

    lua_State* m_L;
    lua_Hook m_hook = nullptr;
    int m_mask = 0;
    int m_count = 0;
};

}  // namespace

const char* CustomPhysicsName(Scope& scope, const char* code) {
    const u64 h64 = Fnv64a(code);
    const u32 h32 = Fnv32a(code);
    return ScopePrintf(scope, "custom_%d%lld", static_cast<int>(static_cast<u32>(h64)), static_cast<long long>(h32));
}

int VehicleTuningWindowFlags(s32 displayMode) {
    const int flags = ImGuiWindowFlags_NoResize | ImGuiWindowFlags_AlwaysAutoResize;
    return displayMode == 1 ? flags | 0x200000 : flags;
}

VehicleTuning& GetVehicleTuning() {
    static VehicleTuning s_tuning;
    return s_tuning;
}

void GameVehicle::LoadPhysics(LuaState& lua, TrackType::Type trackType, VehicleParts*) {
    const char* variant = "";
    for (const auto& entry : m_carConfig.trackPhysics) {
        if (entry.first == trackType) {
            variant = entry.second.c_str();
            break;
        }
    }
    Store(*this, ScriptGetVehiclePhysics(lua, m_carConfig.physics.c_str(), variant));
    Apply(*this);
}

bool GameVehicle::LoadCustomPhysics(LuaState& lua, const char* code) {
    if (code && std::strlen(code) > kMaxCustomPhysicsText) {
        tqLogWarn("GameVehicleSystem", "Physics code refused: longer than %zu bytes", kMaxCustomPhysicsText);
        return false;
    }
    LocalScope<256> local;
    const char* name = CustomPhysicsName(local, code);
    VehiclePhysicsPreset preset;
    {
        InstructionLimit limit(lua.L);
        preset = ScriptGetVehiclePhysicsFromCode(lua, name, code ? code : "");
    }
    if (preset.name.empty()) return false;
    Store(*this, preset);
    Apply(*this);
    return true;
}

void GameVehicle::AnimateVehicleConfig(LuaState& lua, float speed) {
    if (m_animatedConfig) {
        if (!tqVerifyMsg(!m_vehicleConfigName.empty(), "!m_vehicleConfigName.empty()")) return;
        m_vehicleConfig = ScriptGetVehiclePhysicsAtSpeed(lua, m_vehicleConfigName.c_str(), speed);
        Apply(*this);
    }
    if (!GetStartupOptions().tuning) return;
    ImGuiLock lock;
    if (!lock) return;
    ImGuiRenderer& renderer = *lock.Renderer();
    VehicleTuning& tuning = GetVehicleTuning();
    const s32 frame = renderer.FrameNumber();
    if (frame == tuning.frame) return;
    tuning.frame = frame;
    tuning.vehicle = this;

    ImGui::SetNextWindowPos(ImVec2(0.0f, 30.0f), ImGuiCond_FirstUseEver);
    ImGuiWindow window(lock, "VehicleTuning", nullptr, VehicleTuningWindowFlags(renderer.DisplayMode()), 1, 0.0f,
                       0.0f, true);
    if (!window.visible || !m_physicsVehicle) return;
    VehicleConfig& c = m_vehicleConfig;
    c = static_cast<VdVehicle*>(m_physicsVehicle.Get())->GetConfig();
    ImGui::Checkbox("ABS", &c.abs);
    ImGui::Checkbox("Traction Control", &c.tractionControl);
    ImGui::SliderFloat("Front ESP threshold", &c.axles[0].espSlipRatio, 0.0f, 2.0f, "%.3f");
    ImGui::SliderFloat("Rear ESP threshold", &c.axles[1].espSlipRatio, 0.0f, 2.0f, "%.3f");
    if (m_devWindow) {
        bool telemetry = m_devWindow->IsOpen();
        if (ImGui::Checkbox("On-screen Telemetry", &telemetry)) m_devWindow->SetOpen(telemetry);
    }
    ImGui::Checkbox("Automatic Shifting", &c.automaticShifting);
    ImGui::SliderFloat("Automatic Clutch", &c.automaticClutch, 0.0f, 6.0f, "%.3f");
    Apply(*this);
    // The minimal GUI shows the vehicle's panel inside the tuning window.
    if (m_devWindow && renderer.DisplayMode() == 1) m_devWindow->Draw(nullptr, &lock, 0.0f);
}

void GameVehicleSystem::LoadVehicleConfig(LuaState& lua, TrackType::Type trackType, VehicleParts* parts) {
    for (GameVehicle& v : *this) {
        if (v.m_configLoaded) v.LoadPhysics(lua, trackType, parts);
    }
    m_spoilerRotation = ScriptGetSpoilerRotation<SpoilerRotation>(lua);
    // Reports only: the scripts' values are kept.
    tqAssertMsg(0.0f <= m_spoilerRotation.innerAeroGroundRotation, "0.0f <= m_spoilerRotation.innerAeroGroundRotation");
    tqAssertMsg(1.0f >= m_spoilerRotation.innerAeroGroundRotation, "1.0f >= m_spoilerRotation.innerAeroGroundRotation");
    tqAssertMsg(0.0f <= m_spoilerRotation.rearSpoilerGroundRotation,
                "0.0f <= m_spoilerRotation.rearSpoilerGroundRotation");
    tqAssertMsg(1.0f >= m_spoilerRotation.rearSpoilerGroundRotation,
                "1.0f >= m_spoilerRotation.rearSpoilerGroundRotation");
    m_disintegrate = ScriptGetDisintegrate<CB_ClippingPlanes>(lua);
}

}  // namespace tavik
