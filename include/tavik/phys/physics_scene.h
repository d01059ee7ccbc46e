#pragma once
// A physics scene: one per loaded track or menu scene, stepped at a fixed
// rate by UpdatePhysics. Its one implementation is PhysXScene
// (physx_scene.h); actors, groups and materials live in it (physics_actor.h).
//
// Threads: UpdatePhysics and everything under it run on one thread at a time
// (the game's physics task). Contact and trigger callbacks run on that thread
// while a step's results are fetched; they may read the scene but not change
// it. Ray queries may run from several threads at once, never during a step.
#include <type_traits>

#include "tavik/core/interface.h"

namespace physx {
struct PxShimRayRegion;
}

namespace tavik {

class PhysXScene;
class PhysicsActor;
class PhysicsMaterial;

// A callable the caller keeps alive for the call it is handed to (no heap).
template <class... Args>
class PhysicsCallback {
public:
    PhysicsCallback() = default;
    template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, PhysicsCallback>) PhysicsCallback(F& f)
        : m_user(&f), m_fn([](void* user, Args... args) { (*static_cast<F*>(user))(args...); }) {}

    explicit operator bool() const { return m_fn != nullptr; }
    void operator()(Args... args) const { m_fn(m_user, args...); }

private:
    void* m_user = nullptr;
    void (*m_fn)(void*, Args...) = nullptr;
};

struct PhysicsStepCallbacks {
    PhysicsCallback<double, float, int> onPreUpdate;   // (time before the steps, step length, steps)
    PhysicsCallback<double, float, int> onPostUpdate;  // (total simulated time, step length, steps)
    PhysicsCallback<double, float> onPreTick;          // (time at the end of the step, step length)
    PhysicsCallback<double, float> onPostTick;
    PhysicsCallback<double, float> onSimOverride;  // after the kit's step and the transform update
};

// One ray, filled by the caller; outputs only through the pointers set.
struct RayTraceQuery {
    float start[4] = {};
    float end[4] = {};
    float* outPosition = nullptr;             // 3 floats
    float* outNormal = nullptr;               // 3 floats
    PhysicsActor** outActor = nullptr;        // null when the hit shape has no engine actor
    PhysicsMaterial** outMaterial = nullptr;  // null when the hit face has none
    PhysicsActor* ignoreActor = nullptr;
    PhysicsMaterial* ignoreMaterial = nullptr;
    u32 ignoreCollisionGroups = 0;  // shapes whose group bits share a bit are skipped
    // Leaves found once for rays that stay inside its bounds (CollectRayRegion);
    // null: the ray walks the broadphase itself. The hit is the same.
    const physx::PxShimRayRegion* region = nullptr;
    bool hit = false;
};

class PhysicsScene : public Interface<PhysicsScene> {
public:
    // The closest blocking hit; a ray of zero (or non-finite) length hits
    // nothing.
    bool RayTrace(RayTraceQuery& query) const;
    // The broadphase leaves meeting the box lo..hi, for rays inside it; false
    // (the region unusable) when there are too many or the box is not finite.
    // With ignoreActor, for rays that all ignore it, its leaves are left out.
    bool CollectRayRegion(const float (&lo)[3], const float (&hi)[3], physx::PxShimRayRegion& region,
                          const PhysicsActor* ignoreActor = nullptr) const;

protected:
    PhysicsScene() = default;
    ~PhysicsScene() = default;
};

template <>
struct Implementation<PhysicsScene> {
    using Type = PhysXScene;
};

// One frame: the fixed stepper decides how many steps are owed; returns the
// steps run. forcedSteps < 0: as many as owed. The scratch of the steps comes
// from scope.
int UpdatePhysics(PhysicsScene& scene, Scope& scope, float frameDelta, const PhysicsStepCallbacks& callbacks,
                  bool adjustDelta, int forcedSteps);

}  // namespace tavik
