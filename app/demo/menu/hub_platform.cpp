#include "menu/hub_platform.h"

#include <lua.hpp>

#include <cmath>
#include <cstring>

#include "config/text_compare.h"
#include "gameplay/user_input.h"
#include "menu/hub_script_calls.h"
#include "gameplay/frame_time_sample.h"
#include "render/menu_config.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/log.h"
#include "tavik/core/math/quat.h"
#include "tavik/gx/model_asset.h"
#include "tavik/gx/model_factory.h"
#include "tavik/gx/model_group.h"
#include "tavik/gx/model_list.h"
#include "tavik/phys/physx_actor.h"

namespace tavik {

namespace {

constexpr double kPlatformDegrees = 3.141592653589793 / 180.0;
const TVec4<float> kPlatformNoTurn{0.0f, 0.0f, 0.0f, 1.0f};

void FetchPlatformData(lua_State* L, int first, PlatformData& out, LuaErrorSink sink) {
    float* fields[6] = {&out.a, &out.b, &out.c, &out.d, &out.e, &out.f};
    for (int i = 0; i < 6; ++i) hub_calls::FetchFloat(L, first + i, *fields[i], sink);
}

// A check that fails keeps what the platform had.
void AcceptChecked(float& field, float value, bool ok) {
    if (ok) field = value;
}

}  // namespace

const char* ImGuiHubPlatformWindow::GetCategory(int level) const {
    return level == 0 ? "Game" : level == 1 ? "Menu" : nullptr;
}

HubPlatform::HubPlatform(Scope& scope) { m_window = scope.New<ImGuiHubPlatformWindow>(this); }

void HubPlatform::ReloadLuaData(LuaState& lua) {
    ++m_luaLoads;
    if (!lua.L) return;
    LuaTableReference hub;
    TryGetGlobal(hub, lua.L, LuaGlobalKey("HubMenu", true));
    const PlatformData data =
        LuaPCallResult<0>(lua, LuaTableFunction(&hub, "PlatformData"), 6, PlatformData(), &FetchPlatformData);
    if (!hub.Empty()) hub.Release(lua.L);
    ApplyPlatformData(data);
}

void HubPlatform::ApplyPlatformData(const PlatformData& data) {
    tqAssertMsg(0.0f < data.a, "0.0f < platformData.a");
    AcceptChecked(m_platformSink, data.b, tqVerifyMsg(0.0f < data.b, "0.0f < m_platformSink"));
    AcceptChecked(m_turnTime, data.c, tqVerifyMsg(0.0f < data.c, "0.0f < platformData.c"));
    if (std::isfinite(data.d))
        m_turnRotation = QuatFromMatrix(Mat4RotationY(float(double(data.d) * kPlatformDegrees)));
    AcceptChecked(m_raiseTime, data.e * 0.5f, tqVerifyMsg(0.0f < data.e, "0.0f < platformData.e"));
    AcceptChecked(m_spinSpeed, data.f, tqVerifyMsg(0.0f < data.f, "0.0f < platformData.f"));
}

void HubPlatform::LoadModels(const MenuConfig& config, ModelFactory& models, AssetScope& assets) {
    const AssetName names[kModels] = {config.pitChangerGeo, config.pitChangerAMDGeo, config.pitChangerZSRGeo,
                                      config.pitAdZSRGeo};
    for (u32 i = 0; i < kModels; ++i)
        if (NamesAsset(names[i])) m_models[i] = models.Load(names[i], assets);
}

void HubPlatform::AddModels(gx::ModelList& list) {
    for (u32 i = 0; i < kModels; ++i) {
        if (!m_models[i]) continue;
        const u32 id = list.Add(m_models[i]);
        if (i > 0) m_modelIds[i - 1] = id;
    }
}

u8 HubPlatform::FindPlatformNode(Scope&, const gx::ModelAsset*, const gx::MdlNode* node, gx::StateGroupWriter*,
                                 gx::CB_Object*, void* platform, u32 nodeId) {
    auto* self = static_cast<HubPlatform*>(platform);
    if (!tqVerify(self) || !node || !EqualsIgnoringCase(node->Name(), kPlatformNode)) return 0;
    self->m_restTransform = node->world;
    self->m_transform = node->world;
    self->m_restPosition = node->world.rows[3];
    self->m_platformNodeId = s32(nodeId);
    return 0;
}

void HubPlatform::InstantiateScene(Scope& sceneScope, PhysicsApi& api, PhysXScene& scene) {
    PhysicsMaterialDesc desc;
    desc.staticFriction = desc.dynamicFriction = desc.rollingFriction = 0.01f;
    m_material = sceneScope.New<PhysicsMaterial>(api, desc);

    const gx::ModelAsset* model = m_models[0];
    const gx::GeometryAsset* geometry = model && model->NumGeometries() ? model->Geometries(0) : nullptr;
    const u32 numPhysicsBoxes = geometry ? geometry->NumPhysicsBoxes() : 0;
    if (!tqVerifyMsg(0 < numPhysicsBoxes, "0 < numPhysicsBoxes")) {
        tqLogError("HubPlatform", "The platform model has no physics box: the platform has no body");
        return;
    }
    const gx::PhysicsBoxDesc box = geometry->GetPhysicsBox(0);
    const gx::MdlNode* parent = box.name ? model->FindNode(box.name) : nullptr;
    tqAssertMsg(parent, "parent");
    Mat4 n = parent ? parent->world : Mat4Identity();

    float scale[3] = {1.0f, 1.0f, 1.0f};
    for (u32 i = 0; i < 3; ++i) {
        TVec4<float>& row = n.rows[i];
        scale[i] = Length(TVec3<float>{row.x, row.y, row.z});
        if (scale[i] > 0.0f) row = {row.x / scale[i], row.y / scale[i], row.z / scale[i], row.w};
    }
    PhysicsBox shape;
    for (u32 i = 0; i < 3; ++i) {
        const float lo = box.minCorner ? box.minCorner[i] * scale[i] : 0.0f;
        const float hi = box.maxCorner ? box.maxCorner[i] * scale[i] : 0.0f;
        shape.halfExtents[i] = (hi - lo) * 0.5f;
        shape.localPose.position[i] = (lo + hi) * 0.5f;
    }
    auto* group = sceneScope.New<PhysXCollisionGroup>(scene, CollisionGroupType::StaticGroup);

    Mat4 pose = Mat4::FromQuat(QuatFromMatrix(n));
    pose.rows[3] = n.rows[3];
    m_body = sceneScope.New<PhysXDynamicActor>(scene, shape, *m_material, pose, 1.0f, group, nullptr, nullptr,
                                               nullptr);
    m_body->SetEnabled(true);
    m_body->SetKinematic(true);
}

bool HubPlatform::SetSpinInput(const MenuUserInput& input, bool allowed) {
    m_spinTarget = input.look.value;
    return allowed;
}

Mat4 HubPlatform::Update(const FrameTimeSample& time, bool lowered, bool turned) {
    const float dt = time.dt;
    m_raise = DampTowards(m_raise, lowered ? 0.0f : 1.0f, dt / m_raiseTime);
    m_turnBlend = DampTowards(m_turnBlend, turned ? 0.0f : 1.0f, dt / m_turnTime);
    // Before the scripts gave an angle the turn is none.
    const TVec4<float>& from = LengthSquared(m_turnRotation) > 0.0f ? m_turnRotation : kPlatformNoTurn;
    const TVec4<float> turn = m_turnBlend >= 1.0f ? kPlatformNoTurn : Slerp(from, kPlatformNoTurn, m_turnBlend);
    m_spin = DampTowards(m_spin, m_spinTarget, dt / m_raiseTime);
    const float spinAngle = float(double(m_spinSpeed) * double(m_spin) * kPlatformDegrees);

    const Mat4 previous = m_transform;
    Mat4 pose = MulMat4(m_restTransform, MulMat4(Mat4::FromQuat(turn), Mat4RotationY(spinAngle)));
    pose.rows[3] = m_restPosition;
    pose.rows[3].y = m_restPosition.y + (m_raise - 1.0f) * m_platformSink;
    m_transform = pose;
    if (m_body) m_body->SetKinematicTarget(pose);

    if (std::memcmp(&previous, &m_transform, sizeof(Mat4)) == 0) return Mat4Identity();
    return MulMat4(InverseMat4(previous), m_transform);
}

Mat4 HubPlatform::GetMotion() const { return MulMat4(InverseMat4(m_restTransform), m_transform); }

void HubPlatform::UpdateScene(bool variant, gx::ModelGroup& group) const {
    if (!tqVerifyMsg(m_platformNodeId, "m_platformNodeId")) return;
    group.SetNodeWorld(gx::NodeId(u32(m_platformNodeId)), m_transform, true);
    // The plain changer, then the branded pair; the first of the shown ones
    // carries the transform.
    for (u32 i = 0; i < kModels - 1; ++i) {
        if (!m_modelIds[i]) continue;
        const gx::ModelId model(m_modelIds[i]);
        const bool shown = variant ? i > 0 : i == 0;
        group.SetVisible(model, shown);
        if (i == (variant ? 1u : 0u)) group.SetNodeWorld(group.BeginNode(model), m_transform, true);
    }
}

namespace {

struct HubZoomData {
    float a = 0.0f;
    float b = 0.0f;
    float c = 0.0f;
};

void FetchHubZoomData(lua_State* L, int index, HubZoomData& out, LuaErrorSink sink) {
    if (lua_type(L, index) != LUA_TTABLE) {
        LuaArgTypeError(L, index, "struct tavik::HubZoomData", lua_typename(L, lua_type(L, index)), sink);
        return;
    }
    float* fields[3] = {&out.a, &out.b, &out.c};
    const char* names[3] = {"a", "b", "c"};
    for (u32 i = 0; i < 3; ++i) {
        lua_getfield(L, index, names[i]);
        if (lua_type(L, -1) == LUA_TNUMBER) *fields[i] = float(lua_tonumber(L, -1));
        lua_pop(L, 1);
    }
}

}  // namespace

void HubZoom::ReloadLuaData(LuaState& lua, const LuaTableReference& hub) {
    const HubZoomData data =
        LuaPCallResult<0>(lua, LuaTableFunction(&hub, "HubZoomData"), 1, HubZoomData(), &FetchHubZoomData);
    tqAssertMsg(0.0f < data.a, "0.0f < hubZoomData.a");
    tqAssertMsg(0.0f < data.b, "0.0f < hubZoomData.b");
    tqAssertMsg(0.0f < data.c, "0.0f < hubZoomData.c");
    zoomFov = data.a;
    zoomHalfLife = data.b * 0.5f;
    dollyDistance = data.c;
}

void HubZoom::SetInput(const MenuUserInput& input, bool viewMayMove) {
    zoomInTarget = viewMayMove ? input.zoom.value : 0.0f;
    dollyInTarget = viewMayMove ? input.moveIn.value : 0.0f;
}

}  // namespace tavik
