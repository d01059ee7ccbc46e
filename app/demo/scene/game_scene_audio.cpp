// The audio task: listeners at the local viewports' cameras and the audio
// script's per-vehicle calls, after the physics task on the Lua thread.
#include <cmath>

#include "audio/audio_system.h"
#include "audio/lua_audio.h"
#include "gameplay/checkpoint_system.h"
#include "gameplay/gameplay_data.h"
#include "gameplay/player_system.h"
#include "gameplay/vehicle_data.h"
#include "loop/game_loop.h"
#include "config/game_systems.h"
#include "records/camera_data.h"
#include "scene/game_scene.h"
#include "tavik/core/assert.h"
#include "tavik/core/profile.h"
#include "tavik/gx/gx_lua.h"
#include "tavik/lua/bindlua.h"
#include "vehicle/game_vehicle.h"
#include "vehicle/vehicle_export.h"

namespace tavik {

namespace {

// The vehicle's world transform and velocity as an Audio3DAttributes box
// the script owns: a pointer into frame memory would outlive the frame in
// any script that keeps it.
struct VehicleAudioTransform {
    const VehicleData* data;
};

float AudioFinite(float v) { return std::isfinite(v) ? v : 0.0f; }

// Up and forward of unit length and square to each other, as FMOD takes a
// sound's orientation.
bool AudioOrientation(const Mat4& m) {
    auto dot = [](const TVec4<float>& a, const TVec4<float>& b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
    const float up = dot(m[1], m[1]), forward = dot(m[2], m[2]), across = dot(m[1], m[2]);
    return std::fabs(up - 1.0f) <= 1e-3f && std::fabs(forward - 1.0f) <= 1e-3f && std::fabs(across) <= 1e-3f;
}

// Found by argument-dependent lookup from the protected call's argument push.
// An engine's sound needs only its place: a vehicle whose record has no
// orientation yet (a zero matrix in the frame a race restarts) keeps the
// identity's rows, and a component that is not finite is 0, as a listener's
// NaN is, so the script's Set3DAttributes is not refused.
void PushArg(lua_State* L, const VehicleAudioTransform& arg) {
    Audio3DAttributes a{arg.data->bodyTransform, arg.data->linearVelocity};
    if (!AudioOrientation(a.transform)) {
        const Mat4 identity = Mat4Identity();
        for (int row = 0; row < 3; ++row) a.transform[row] = identity[row];
    }
    for (TVec4<float>* v : {&a.transform[3], &a.velocity})
        *v = {AudioFinite(v->x), AudioFinite(v->y), AudioFinite(v->z), v->w};
    void* box = LuaNewBox<Audio3DAttributes>(L);
    new (box) Audio3DAttributes(a);
}

}  // namespace

void GameScene::UpdateVehicleAudio(AudioSystem& audio, const FrameTime& time, const AudioVehicle& vehicle, bool muted,
                                   u32 numLocalPlayers) {
    if (!vehicle.script || !vehicle.muted || !vehicle.data) return;
    const VehicleData& d = *vehicle.data;
    if (muted || !d.activeVisual) {
        if (*vehicle.muted) return;
        *vehicle.muted = true;
        tqPROFILE_ZONE("MuteVehicle");
        if (audio.HasModuleFunction("MuteVehicle"))
            LuaPCall2(audio.Lua(), LuaTableKey(&audio.m_gameAudio, "MuteVehicle"), audio.m_script, *vehicle.script);
        return;
    }
    *vehicle.muted = false;
    tqPROFILE_ZONE("UpdateVehicle");
    if (!audio.HasModuleFunction("UpdateVehicle")) return;
    const double checkpoint = vehicle.checkpoint ? double(vehicle.checkpoint->timeSinceSpawn) : 0.0;
    // The script reads them by position: revolutions, load, wind and speed,
    // then the checkpoint time, gliding, two engine-state values, booster,
    // fusion, the place and the local players.
    LuaPCall16(audio.Lua(), LuaTableKey(&audio.m_gameAudio, "UpdateVehicle"), audio.m_script, *vehicle.script,
               double(time.delta), time.time, std::fabs(double(d.engineRpm)), double(d.engineLoad), double(d.wind),
               double(d.speed), checkpoint, d.isAirmode && !d.airmodeFromJumpZone, double(d.skidFront),
               double(d.skidSide), d.isBoosting, d.isFusionOn ? 1.0 : 0.0, VehicleAudioTransform{&d}, numLocalPlayers);
}

void GameScene::Audio(GameSystems& systems, const FrameTime& time, GameFrameData& frame) {
    const GameVisual& visual = frame.physicsTask.Read();
    AudioSystem* audio = systems.m_audio.Get();
    if (!audio) return;
    // Without players there are neither listeners nor vehicles to place;
    // the sound that plays still advances.
    const PlayerSystem* players = m_gameplay ? m_gameplay->m_playerSystem : nullptr;
    if (!m_gameplay || !tqVerifyMsg(players, "players")) {
        audio->Update();
        return;
    }
    const bool muted = visual.pauseMenu != nullptr;

    const u32 numCameras = visual.cameraData.Size();
    u32 listener = 0;
    for (u32 row = 0; row < players->NumPlayers() && listener < numCameras; ++row) {
        if (!players->IsLocal(int(row))) continue;
        const CameraData& camera = visual.cameraData[listener];
        if (listener < audio->NumListeners())
            audio->SetListenerAttributes(int(listener), AudioSystem::ListenerAttributes(camera.world, camera.velocity));
        ++listener;
    }

    const GameVehicleSystem* vehicles = m_gameplay->m_vehicles;
    ArrayView<VehicleData> records;
    if (visual.vehicleVisual) records = visual.vehicleVisual->vehicles;
    if (vehicles) {
        for (auto it = vehicles->begin(); it != vehicles->end(); ++it) {
            const GameVehicleId id = it.GetId();
            const auto [script, mutedFlag] = vehicles->GetScript(id);
            if (!script || script->Empty() || id.Index() >= records.Size()) continue;
            AudioVehicle v;
            v.script = script;
            v.muted = mutedFlag;
            v.data = &records[id.Index()];
            v.checkpoint = id.Index() < visual.checkpoints.Size() ? &visual.checkpoints[id.Index()] : nullptr;
            UpdateVehicleAudio(*audio, time, v, muted, players->m_numLocalPlayers);
        }
    }
    audio->Update();
}

}  // namespace tavik
