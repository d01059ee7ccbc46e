#pragma once
// The five callbacks the physics scene calls around its fixed steps during
// one update. They are built once per update in the caller's record (no
// heap) and see the update's state through references kept in that record.
#include "gameplay/frame_time_sample.h"
#include "tavik/phys/physics_scene.h"

namespace tavik {

class GameScene;
class GameSystems;
class Scope;
struct ControllerFeedback;
struct FrameTime;
struct GameVisual;
namespace internal {
struct ThreadId;
}

// The simulated time of one update: time, previousTime, dt and the tick.
using FixedTime = FrameTimeSample;

struct SimTickCallbacks {
    // What every callback reads; filled by GameScene::GetSimTickCallbacks.
    struct Context {
        GameScene* scene = nullptr;
        Scope* frameScope = nullptr;
        GameSystems* systems = nullptr;
        internal::ThreadId* thread = nullptr;
        FixedTime* fixedTime = nullptr;
        const FrameTime* frameTime = nullptr;  // or a reprediction's own timer
        GameVisual* visual = nullptr;
        ControllerFeedback* feedback = nullptr;
        const bool* repredicting = nullptr;
    };
    struct PreUpdate {
        const Context* c;
        void operator()(double time, float step, int count) const;
    };
    struct PostUpdate {
        const Context* c;
        void operator()(double time, float step, int count) const;
    };
    struct PreTick {
        const Context* c;
        void operator()(double time, float step) const;
    };
    struct PostTick {
        const Context* c;
        void operator()(double time, float step) const;
    };
    struct SimOverride {
        const Context* c;
        void operator()(double time, float step) const;
    };

    SimTickCallbacks() = default;
    // The callables point into this record.
    SimTickCallbacks(const SimTickCallbacks&) = delete;
    SimTickCallbacks& operator=(const SimTickCallbacks&) = delete;

    // What UpdatePhysics takes; valid while this record lives.
    PhysicsStepCallbacks Views() {
        PhysicsStepCallbacks views;
        views.onPreUpdate = preUpdate;
        views.onPostUpdate = postUpdate;
        views.onPreTick = preTick;
        views.onPostTick = postTick;
        views.onSimOverride = simOverride;
        return views;
    }

    Context context;
    PreUpdate preUpdate{&context};
    PostUpdate postUpdate{&context};
    PreTick preTick{&context};
    PostTick postTick{&context};
    SimOverride simOverride{&context};
};

}  // namespace tavik
