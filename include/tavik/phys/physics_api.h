#pragma once
// The physics runtime service: one per game, made by GameSystems at start-up
// and destroyed at its shutdown. Scenes, actors and queries build on the kit
// objects it holds. Its one implementation is PhysXApi (physx_api.h).
#include "tavik/core/interface.h"

namespace physx {
class PxCooking;
class PxCpuDispatcher;
class PxFoundation;
class PxPhysics;
}  // namespace physx

namespace tavik {

class PhysXApi;
struct VehicleModelHooks;

class PhysicsApi : public Interface<PhysicsApi> {
public:
    // Null when the kit could not be started (reported at creation).
    physx::PxFoundation* GetFoundation() const;
    physx::PxPhysics* GetPhysics() const;
    physx::PxCooking* GetCooking() const;
    // Where scenes run the kit's tasks.
    physx::PxCpuDispatcher& GetDispatcher();
    // The kit reported an abort.
    bool IsAborted() const;
    // The game's vehicle model, which makes the surface materials of physics
    // materials; null until the game hands it over (then they have none).
    void SetVehicleModel(const VehicleModelHooks* hooks);
    const VehicleModelHooks* GetVehicleModel() const;

protected:
    PhysicsApi() = default;
    ~PhysicsApi() = default;
};

template <>
struct Implementation<PhysicsApi> {
    using Type = PhysXApi;
};

}  // namespace tavik
