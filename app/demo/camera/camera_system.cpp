#include "camera/camera_system.h"

#include "tavik/core/alloc/scope.h"
#include "tavik/lua/lua_call.h"
#include "tavik/lua/lua_glue.h"

namespace tavik {

CameraSystem::CameraSystem(Scope& scope, u32 numCameras, GameSystems*, GameVehicleSystem* vehicles,
                           PlayerSystem* players, const StartCamera* startCamera, VrSystem* vr)
    : m_cameras(scope.New<Ptr<Camera>[]>(numCameras), numCameras),
      m_vehicles(vehicles),
      m_players(players),
      m_vr(vr),
      m_config(scope.New<CameraConfig>()),
      m_transforms(scope, numCameras) {
    if (startCamera) {
        m_startCamera = *startCamera;
        m_hasStartCamera = true;
    }
}

namespace {
struct LoadedCameraConfig {
    CameraConfig config;
    bool read = false;
};
}  // namespace

bool CameraSystem::GetCameraConfig(LuaState& lua) {
    // A table fills a zero record member by member (a missing member is
    // reported and stays 0); a CameraConfig object is copied whole.
    const LoadedCameraConfig loaded = LuaPCallResult<0>(
        lua, LuaGlobalKey("GetCameraConfig"), 1, LoadedCameraConfig(),
        [](lua_State* L, int first, LoadedCameraConfig& out, LuaErrorSink sink) {
            const u32 failures = sink ? sink->failures : 0;
            FetchLuaRecord(L, first, lua_type(L, first), out.config, nullptr, sink);
            out.read = !sink || sink->failures == failures;
        });
    // The reload flag is not the script's: a load always clears it.
    *m_config = loaded.read ? loaded.config : CameraConfig();
    m_config->m_reload = false;
    if (loaded.read) ++m_configReads;
    return loaded.read;
}

void CameraSystem::OnPreUpdate(const UserInputs&, GameVisual&, VrSystem*, LuaState* lua) {
    if (lua && (!m_config || m_config->m_reload)) GetCameraConfig(*lua);
}

TVec3<float> CameraSystem::FirstCameraPosition() const {
    if (m_transforms.m_capacity == 0) return m_cameraPosition;
    const Mat4& m = m_transforms.m_transforms[m_transforms.m_current][0];
    return {m[3].x, m[3].y, m[3].z};
}

void CameraSystem::OnPostTick(const CameraTickArgs& args, const FrameTimeSample&, const GameVehicleSystem*,
                              const GameplayData&) {
    ++m_postTicks;
    m_menuMode = args.menuScene;
}

}  // namespace tavik
