#include "camera/camera_system.h"

#include "tavik/core/alloc/scope.h"
#include "tavik/lua/lua_call.h"

namespace tavik {

CameraSystem::CameraSystem(Scope& scope, u32 numCameras, GameSystems*, GameVehicleSystem* vehicles,
                           PlayerSystem* players, const StartCamera* startCamera, VrSystem* vr)
    : m_cameras(scope.New<Ptr<Camera>[]>(numCameras), numCameras),
      m_vehicles(vehicles),
      m_players(players),
      m_vr(vr),
      m_transforms(scope, numCameras) {
    if (startCamera) {
        m_startCamera = *startCamera;
        m_hasStartCamera = true;
    }
}

bool CameraSystem::ReloadLua(LuaState& lua) {
    // The configuration's contents belong to the camera steps; the call
    // tells whether the script still offers one.
    const bool found = LuaPCallResult<0>(
        lua, LuaGlobalKey("GetCameraConfig"), 1, false,
        [](lua_State* L, int first, bool& out, LuaErrorSink) { out = lua_istable(L, first); });
    if (found) ++m_configReads;
    return found;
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
