#pragma once
// The vehicle standing on the hub platform. Positions run over every vehicle
// the player can look at: [0, g) the game vehicles the hub scene loaded,
// [g, g + f) the fixed vehicles, then the vehicles assembled from owned
// parts. Position p always shows the game vehicle m_allVehicles[p]: a fixed
// or assembled vehicle's configuration is loaded into the game vehicle of
// table slot p. The shown vehicle is turned rigidly with the platform and
// pushed back to the spawn point by impulses, never teleported.
//
// Threads: the node visit in the hub's graphics set-up; everything else in
// the hub's update.
#include "tavik/core/array.h"
#include "tavik/core/math/mat4.h"
#include "tavik/core/ptr.h"
#include "tavik/core/types.h"
#include "tavik/rde/basic_string.h"
#include "vehicle/vehicle_physics.h"

namespace tavik {

class AudioSystem;
class Camera;
class FixedVehicles;
class GameSystems;
class GameVehicleSystem;
class GameplayData;
class HubPlatform;
class LuaState;
class Scope;
class VehicleParts;
struct FrameTimeSample;
struct VehiclePart;
namespace gx {
struct CB_Object;
class ModelAsset;
class StateGroupWriter;
struct MdlNode;
}  // namespace gx

// What the hub's vehicle pages use of the game's services; any may be null.
struct HubVehicleServices {
    LuaState* lua = nullptr;
    VehicleParts* vehicleParts = nullptr;
    FixedVehicles* fixedVehicles = nullptr;
    AudioSystem* audio = nullptr;
};
HubVehicleServices HubVehicleServicesOf(GameSystems& systems);

class HubVehicle {
public:
    static constexpr const char* kSpawnNode = "start_spawn_1";
    static constexpr float kFollowImpulse = 200.0f;
    static constexpr float kFollowSlack = 0.01f;  // horizontal distance left alone

    HubVehicle(Scope& scope, HubPlatform& platform, Camera* camera);
    HubVehicle(const HubVehicle&) = delete;
    HubVehicle& operator=(const HubVehicle&) = delete;

    // A fixed or built vehicle's part tree; null for a listed game vehicle.
    VehiclePart* VehiclePartTree() const { return m_partTree; }
    // Node visitor: the "start_spawn_1" node's place.
    static u8 FindSpawnNode(Scope& scope, const gx::ModelAsset* asset, const gx::MdlNode* node,
                            gx::StateGroupWriter* writer, gx::CB_Object* objectConstants, void* vehicle, u32 nodeId);

    // Once the hub scene is ready: the part and fixed vehicles loaded, the
    // positions listed, every vehicle at the spawn point. True when a load
    // failed, with the message; what loaded stays usable.
    bool OnReady(Scope& scope, const HubVehicleServices& services, GameVehicleSystem& vehicles, rde::string& message);
    // Shows the selected position (configured when fixed or built), aims the
    // camera at it. A position outside the list is refused (logged).
    void SetVehicle(const HubVehicleServices& services, GameplayData& data);
    // Moves to position: the old vehicle dissolves (dissolve set) or goes at
    // once. Returns the new vehicle's id, also into *outId.
    GameVehicleId SelectVehicle(GameVehicleId* outId, const HubVehicleServices& services, GameplayData& data,
                                const FrameTimeSample& time, u32 position, bool dissolve);
    // Keeps the shown vehicle equal to the editor's chassis (null: none).
    void UpdateParts(const HubVehicleServices& services, GameplayData& data, const FrameTimeSample& time,
                     const VehiclePart* edited);
    // After the platform's update, with its motion of the frame.
    void FollowPlatform(GameVehicleSystem& vehicles, const Mat4& motion);
    // 0 for a position outside the list.
    GameVehicleId GetGameVehicleId(u32 position) const;
    bool IsReadyToRace(const HubVehicleServices& services) const;

    u32 NumListed() const { return m_numListed; }
    u32 NumFixed() const { return m_numFixed; }

    Ptr<HubPlatform> m_platform;
    Camera* m_camera;  // may be null
    ArrayView<GameVehicleId> m_allVehicles;
    u32 m_numListed = 0;  // g
    u32 m_numFixed = 0;   // f
    Mat4 m_spawnTransform = Mat4Identity();
    // The shown definition. Fixed trees are never edited through it; the
    // launch hands it on as the custom chassis.
    VehiclePart* m_partTree = nullptr;
    u32 m_vehicleIndex = 0;  // the selected position

private:
    // The platform's motion applied to the spawn point.
    Mat4 CarriedSpawn() const;
    // The spawn point moved by the platform's current offset from rest.
    TVec4<float> CarriedSpawnPosition() const;
};

}  // namespace tavik
