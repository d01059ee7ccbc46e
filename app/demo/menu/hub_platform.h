#pragma once
// The hub's turntable under the shown vehicle, and the hub view's input.
// The platform is the "pit_changer" node of the menu scene with a kinematic
// box under the vehicle: it sinks while the home page or a settings menu is
// open, turns to the scripts' angle while the editor asks for it, follows
// the player's spin axis as a position (it springs back on release), and
// reports each frame how far it moved so the vehicle is carried along.
//
// Threads: construction and ReloadLuaData on the Lua thread; the node visit
// in the graphics set-up; InstantiateScene when the game scene is built;
// Update and SetSpinInput in the hub's update; UpdateScene on the render
// side, reading only the current transform and the ids set up before.
#include "tavik/core/math/mat4.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/ptr.h"
#include "tavik/core/types.h"
#include "tavik/imgui/imgui_developer_window.h"

namespace tavik {

class AssetScope;
class HubPlatform;
class LuaState;
class LuaTableReference;
class ModelFactory;
class PhysicsApi;
class PhysicsDynamicActor;
class PhysicsMaterial;
class PhysXScene;
class Scope;
struct FrameTimeSample;
struct MenuConfig;
struct MenuUserInput;
namespace gx {
struct CB_Object;
class ModelAsset;
class ModelGroup;
class ModelList;
class StateGroupWriter;
struct MdlNode;
}  // namespace gx

class ImGuiHubPlatformWindow final : public ImGuiDeveloperWindow {
public:
    explicit ImGuiHubPlatformWindow(HubPlatform* platform) : ImGuiDeveloperWindow("HubPlatform"), m_platform(platform) {}
    ~ImGuiHubPlatformWindow() override { Unregister(); }
    const char* GetCategory(int level) const override;
    int GetWindowFlags() const override { return 0; }
    void Draw() override {}

    HubPlatform* m_platform;
};

// "PlatformData" of the scripts' "HubMenu": six numbers.
struct PlatformData {
    float a = 0.0f;  // checked only
    float b = 0.0f;  // sink depth
    float c = 0.0f;  // turn time
    float d = 0.0f;  // turn angle, degrees about y
    float e = 0.0f;  // twice the raise time
    float f = 0.0f;  // spin speed, degrees per unit of input
};

class HubPlatform {
public:
    static constexpr u32 kModels = 4;
    static constexpr const char* kPlatformNode = "pit_changer";

    explicit HubPlatform(Scope& scope);
    HubPlatform(const HubPlatform&) = delete;
    HubPlatform& operator=(const HubPlatform&) = delete;

    // "PlatformData": a number that fails its check keeps the value it had
    // (the default at first): the update divides by them, and a NaN pose
    // would reach the body.
    void ReloadLuaData(LuaState& lua);
    void ApplyPlatformData(const PlatformData& data);
    // The pit changer, its two branded variants and the advert, in that
    // order; a name the configuration leaves empty loads nothing.
    void LoadModels(const MenuConfig& config, ModelFactory& models, AssetScope& assets);
    // Adds the loaded models to the list and keeps the ids of all but the first.
    void AddModels(gx::ModelList& list);
    // Node visitor: the "pit_changer" node's place and id.
    static u8 FindPlatformNode(Scope& scope, const gx::ModelAsset* asset, const gx::MdlNode* node,
                               gx::StateGroupWriter* writer, gx::CB_Object* objectConstants, void* platform,
                               u32 nodeId);
    // The kinematic box of the first model's physics box 0, in sceneScope.
    // A model without a box builds no body (logged).
    void InstantiateScene(Scope& sceneScope, PhysicsApi& api, PhysXScene& scene);

    // The spin target from the menu input's platform axis; returns allowed.
    bool SetSpinInput(const MenuUserInput& input, bool allowed);
    // One frame's step; returns this frame's motion (new times inverse of
    // the previous transform).
    Mat4 Update(const FrameTimeSample& time, bool lowered, bool turned);
    // The current transform relative to the rest transform.
    Mat4 GetMotion() const;
    // The platform node and the shown variant's root follow the current
    // transform: variant set shows the branded pair, clear the plain one.
    void UpdateScene(bool variant, gx::ModelGroup& group) const;

    const gx::ModelAsset* m_models[kModels] = {};
    u32 m_modelIds[kModels - 1] = {};
    TVec4<float> m_restPosition{0.0f, 0.0f, 0.0f, 0.0f};
    Mat4 m_restTransform = Mat4Identity();
    Mat4 m_transform = Mat4Identity();
    s32 m_platformNodeId = 0;
    PhysicsDynamicActor* m_body = nullptr;
    PhysicsMaterial* m_material = nullptr;
    float m_raise = 0.0f;  // 0 sunk .. 1 up; starts sunk
    float m_turnBlend = 1.0f;
    float m_platformSink = 1.0f;
    float m_turnTime = 1.0f;
    TVec4<float> m_turnRotation{0.0f, 0.0f, 0.0f, 0.0f};  // until the first read
    float m_raiseTime = 1.0f;
    float m_spinSpeed = 220.0f;  // degrees
    float m_spinTarget = 0.0f;
    float m_spin = 0.0f;
    ImGuiHubPlatformWindow* m_window = nullptr;
    u32 m_luaLoads = 0;
};

// The zoom of the vehicle camera.
struct HubZoom {
    float dollyDistance = 2.0f;
    float zoomFov = 25.0f;
    float zoomHalfLife = 0.5f;  // seconds
    float zoomInTarget = 0.0f;
    float dollyInTarget = 0.0f;
    float zoomIn = 0.0f;
    float dollyIn = 0.0f;

    // "HubZoomData" {a, b, c}: the lens, half of b as the half-life, the dolly.
    void ReloadLuaData(LuaState& lua, const LuaTableReference& hub);
    // The two view targets from the menu input's view axes while the view
    // may move, else 0 (the hub damps the view towards them).
    void SetInput(const MenuUserInput& input, bool viewMayMove);
};

}  // namespace tavik
