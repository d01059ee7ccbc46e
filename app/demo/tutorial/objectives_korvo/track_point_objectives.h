#pragma once
// Objectives at named points of the loaded track (nodes of its models, found
// again at every activity start): wait until the car is just past one, put
// it at one with checkpoint credit, start and end a held-in-air exercise at
// one, and place or remove a billboard icon beside one.
#include "tavik/core/typeinfo.h"
#include "tavik/core/bind.h"
#include "tavik/core/math/mat4.h"
#include "tavik/core/math/vec.h"
#include "tavik/rde/basic_string.h"
#include "tutorial/objectives_korvo/objective_support.h"

namespace tavik {

// Passes with the car's result count at checkpoints and its track progress
// within 0.2 after the node's; teleport puts it back at the node at speed.
class PastTrackPointObjective final : public TutorialObjective, NonCopyable {
public:
    PastTrackPointObjective(GameVehicleId vehicle, u32 checkpoints, const char* node, bool teleport, float kmh);
    const char* GetTypeName() override { return "PastTrackPoint"; }
    void Initialize(ObjectiveContext& context, GameplayData& gameplay) override;
    tqOBJECTIVE_CHECK;

    // Past the lap's end the window wraps to its start.
    static bool InWindow(float nodeProgress, float progress);

    GameVehicleId m_vehicle;
    u32 m_checkpoints;
    rde::string m_nodeName;
    bool m_teleport;
    float m_speed;  // m/s
    Mat4 m_nodeTransform;
    float m_nodeProgress = -1.0f;  // -1: node or location not found, never passes
};

// The car to the node at speed, crediting the zones it skips.
class TeleportToTrackPointObjective final : public TutorialObjective, NonCopyable {
public:
    TeleportToTrackPointObjective(GameVehicleId vehicle, const char* node, float kmh);
    const char* GetTypeName() override { return "TeleportToTrackPoint"; }
    void Initialize(ObjectiveContext& context, GameplayData& gameplay) override;
    tqOBJECTIVE_CHECK;

    GameVehicleId m_vehicle;
    rde::string m_nodeName;
    float m_speed;  // m/s
    Mat4 m_nodeTransform;
    float m_nodeLocation = -1.0f;  // track location; -1: not found, never passes
};

// Once the car is past its start point: held there in the air, gravity
// off, with the module's held-in-air object started towards the target.
class StartHeldInAirObjective final : public TutorialObjective, NonCopyable {
public:
    // Each vehicle takes its own start node, (vehicle - 1) mod count; the
    // target keeps its offset from the first start node.
    StartHeldInAirObjective(GameVehicleId vehicle, ArrayView<const char* const> startNodes, const char* targetNode,
                            const TVec3<float>& rotationRates);
    // A script's list, which lives only during the call.
    StartHeldInAirObjective(GameVehicleId vehicle, const ArrayData<const char*>& startNodes, const char* targetNode,
                            const TVec3<float>& rotationRates)
        : StartHeldInAirObjective(vehicle, startNodes.View(), targetNode, rotationRates) {}
    const char* GetTypeName() override { return "StartHeldInAir"; }
    void Initialize(ObjectiveContext& context, GameplayData& gameplay) override;
    tqOBJECTIVE_CHECK;

    GameVehicleId m_vehicle;
    rde::string m_startNodeName;
    rde::string m_referenceNodeName;
    rde::string m_targetNodeName;
    TVec3<float> m_rotationRates;
    Mat4 m_startTransform;
    Mat4 m_targetTransform;
    float m_startProgress = -1.0f;  // -1: not found, never passes
};

// Lets go of the car at speed with gravity back on.
class EndHeldInAirObjective final : public TutorialObjective, NonCopyable {
public:
    EndHeldInAirObjective(GameVehicleId vehicle, float kmh) : m_vehicle(vehicle), m_speed(kmh * kObjectiveKmhToMs) {}
    const char* GetTypeName() override { return "EndHeldInAir"; }
    tqOBJECTIVE_CHECK;

    GameVehicleId m_vehicle;
    float m_speed;  // m/s
};

// An icon on the driving path beside the node, facing back along it.
class SpawnBillboardIconObjective final : public TutorialObjective, NonCopyable {
public:
    SpawnBillboardIconObjective(const char* iconName, const char* iconType, const TVec4<float>& tint,
                                const char* node, float value);
    const char* GetTypeName() override { return "SpawnBillboardIcon"; }
    void Initialize(ObjectiveContext& context, GameplayData& gameplay) override;
    tqOBJECTIVE_CHECK;

    rde::string m_iconName;
    rde::string m_iconType;
    TVec4<float> m_tint;
    rde::string m_nodeName;
    float m_value;
    bool m_placed = false;
    TVec4<float> m_position{0.0f, 0.0f, 0.0f, 0.0f};
    TVec4<float> m_direction{0.0f, 0.0f, 0.0f, 0.0f};
    TVec4<float> m_offsetDirection{0.0f, 0.0f, 0.0f, 0.0f};
};

class RemoveBillboardIconObjective final : public TutorialObjective, NonCopyable {
public:
    explicit RemoveBillboardIconObjective(const char* iconName) : m_iconName(iconName ? iconName : "") {}
    const char* GetTypeName() override { return "RemoveBillboardIcon"; }
    tqOBJECTIVE_CHECK;

    rde::string m_iconName;
};

}  // namespace tavik

tqTYPE_NAME(tavik::PastTrackPointObjective, "class tavik::PastTrackPointObjective");
tqBASE_TYPE_LIST(tavik::PastTrackPointObjective, tavik::TutorialObjective);
tqTYPE_NAME(tavik::TeleportToTrackPointObjective, "class tavik::TeleportToTrackPointObjective");
tqBASE_TYPE_LIST(tavik::TeleportToTrackPointObjective, tavik::TutorialObjective);
tqTYPE_NAME(tavik::StartHeldInAirObjective, "class tavik::StartHeldInAirObjective");
tqBASE_TYPE_LIST(tavik::StartHeldInAirObjective, tavik::TutorialObjective);
tqTYPE_NAME(tavik::EndHeldInAirObjective, "class tavik::EndHeldInAirObjective");
tqBASE_TYPE_LIST(tavik::EndHeldInAirObjective, tavik::TutorialObjective);
tqTYPE_NAME(tavik::SpawnBillboardIconObjective, "class tavik::SpawnBillboardIconObjective");
tqBASE_TYPE_LIST(tavik::SpawnBillboardIconObjective, tavik::TutorialObjective);
tqTYPE_NAME(tavik::RemoveBillboardIconObjective, "class tavik::RemoveBillboardIconObjective");
tqBASE_TYPE_LIST(tavik::RemoveBillboardIconObjective, tavik::TutorialObjective);

tqREFLECT_NAMED(tavik::PastTrackPointObjective,
                (::tavik::bind::ConstructorItem<Self, GameVehicleId, u32, const char*, bool, float>{
                    "GameVehicleId, uint, const char*, bool, float"}),
                bind::NotConstructible(), bind::LuaExposed());
tqREFLECT_NAMED(tavik::TeleportToTrackPointObjective, tqCONSTRUCTOR(GameVehicleId, const char*, float),
                bind::NotConstructible(), bind::LuaExposed());
tqREFLECT_NAMED(tavik::StartHeldInAirObjective,
                (::tavik::bind::ConstructorItem<Self, GameVehicleId, ArrayData<const char*>, const char*,
                                                const TVec3<float>&>{
                    "GameVehicleId, ArrayData<const char*>, const char*, const Vec3&"}),
                bind::NotConstructible(), bind::LuaExposed());
tqREFLECT_NAMED(tavik::EndHeldInAirObjective, tqCONSTRUCTOR(GameVehicleId, float), bind::NotConstructible(),
                bind::LuaExposed());
tqREFLECT_NAMED(tavik::SpawnBillboardIconObjective,
                (::tavik::bind::ConstructorItem<Self, const char*, const char*, const TVec4<float>&, const char*,
                                                float>{"const char*, const char*, const Vec4&, const char*, float"}),
                bind::NotConstructible(), bind::LuaExposed());
tqREFLECT_NAMED(tavik::RemoveBillboardIconObjective, tqCONSTRUCTOR(const char*), bind::NotConstructible(),
                bind::LuaExposed());
