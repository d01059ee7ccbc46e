// The physics scene's five callbacks around the fixed steps, and the scene's
// own work before and after them.
#include <cmath>

#include "camera/camera_system.h"
#include "gameplay/gameplay_data.h"
#include "loop/game_loop.h"
#include "loop/game_systems.h"
#include "scene/game_scene.h"
#include "tavik/core/assert.h"
#include "tavik/core/profile.h"
#include "tavik/input/controller_feedback.h"
#include "tavik/phys/physx_scene.h"
#include "tavik/phys/vehicle_system.h"

namespace tavik {

namespace {

FrameTimeSample SceneFrameSample(const FrameTime& time) {
    FrameTimeSample s;
    s.time = time.time;
    s.dt = time.delta;
    s.previousTime = time.prevTime;
    s.tick = time.frameIndex;
    return s;
}

GameplayData::TickScene SceneTickView(const GameScene& scene) {
    GameplayData::TickScene view;
    view.inputs = scene.m_userInputs;
    view.hud = scene.m_ui.m_hudManager;
    return view;
}

}  // namespace

void GameScene::GetSimTickCallbacks(Scope& frameScope, GameSystems& systems, internal::ThreadId& t,
                                    SimTickCallbacks& out, float stepLength, FixedTime& fixedTime,
                                    const FrameTime& time, GameVisual& visual, ControllerFeedback& feedback,
                                    const bool& repredicting) {
    const PhysXScene* physics = m_gameplay ? m_gameplay->m_physicsScene : nullptr;
    const double simTime = physics ? physics->m_stepper.m_time.simulatedTime : 0.0;
    fixedTime.time = simTime;
    fixedTime.previousTime = simTime - stepLength;
    fixedTime.dt = stepLength;
    fixedTime.tick = physics ? physics->m_stepper.m_time.totalSteps : 0;

    SimTickCallbacks::Context& c = out.context;
    c.scene = this;
    c.frameScope = &frameScope;
    c.systems = &systems;
    c.thread = &t;
    c.fixedTime = &fixedTime;
    c.frameTime = &time;
    c.visual = &visual;
    c.feedback = &feedback;
    c.repredicting = &repredicting;
}

void SimTickCallbacks::PreUpdate::operator()(double time, float, int count) const {
    FixedTime& fixed = *c->fixedTime;
    fixed.time = time;
    fixed.previousTime = time - c->frameTime->delta;
    fixed.dt = c->frameTime->delta;
    // A paused simulation gives the pads no vibration.
    if (!*c->repredicting && c->visual->hold) c->feedback->paused = 1;
    c->scene->OnPreUpdate(*c->frameScope, *c->systems, *c->frameTime, fixed, u32(count < 0 ? 0 : count),
                          *c->scene->m_userInputs, *c->visual, *c->feedback, *c->repredicting);
}

void SimTickCallbacks::PreTick::operator()(double time, float step) const {
    FixedTime& fixed = *c->fixedTime;
    fixed.time = time;
    fixed.previousTime = time - step;
    fixed.dt = step;
    ++fixed.tick;
    GameScene& scene = *c->scene;
    if (GameplayData* game = scene.m_gameplay)
        game->OnPreTick(*c->frameScope, *c->systems, fixed, SceneTickView(scene), *c->repredicting);
}

void SimTickCallbacks::SimOverride::operator()(double time, float step) const {
    const FixedTime& fixed = *c->fixedTime;
    tqAssertMsg(fixed.time == time, "fixedTime.time == absTime");
    GameplayData* game = c->scene->m_gameplay;
    if (!game || !game->m_track) return;
    SimTickRecord tick;
    tick.simTime = fixed.time;
    tick.tick = fixed.tick;
    tick.dt = step;
    game->OnSimOverride(*c->frameScope, tick, *game->m_track);
}

void SimTickCallbacks::PostTick::operator()(double time, float) const {
    const FixedTime& fixed = *c->fixedTime;
    tqAssertMsg(fixed.time == time, "fixedTime.time == absTime");
    GameScene& scene = *c->scene;
    if (GameplayData* game = scene.m_gameplay)
        game->OnPostTick(*c->frameScope, *c->systems, fixed, SceneTickView(scene), *c->repredicting);
}

void SimTickCallbacks::PostUpdate::operator()(double time, float, int) const {
    FixedTime& fixed = *c->fixedTime;
    fixed.previousTime = time - c->frameTime->delta;
    fixed.dt = c->frameTime->delta;
    tqAssertMsg(std::fabs(fixed.time - time) < 1.0 / (1000 * 1000),
                "abs(fixedTime.time - absTime) < 1.0 / (1000*1000)");
    GameScene& scene = *c->scene;
    GameplayData* game = scene.m_gameplay;
    PhysXScene* physics = game ? game->m_physicsScene : nullptr;
    if (!*c->repredicting && physics) {
        tqPROFILE_ZONE("Interpolate");
        tqPROFILE_ZONE("InterpolatePhysics");
        const double step = physics->m_stepper.m_time.fixedStep;
        // The displayed state lags the simulated one by this share of a step.
        const double alpha = step > 0.0 ? -(physics->m_stepper.m_time.interpolationOffset / step) : 0.0;
        physics->m_transforms.Interpolate(alpha);
        if (physics->m_vehicleSystem) internal::VehicleSystemInterpolate(*physics->m_vehicleSystem, float(alpha), physics->Vehicles());
        if (game->m_cameraSystem) game->m_cameraSystem->m_transforms.Interpolate(alpha);
    }
    scene.OnPostUpdate(*c->frameScope, *c->systems, *c->thread, *c->frameTime, fixed, *scene.m_userInputs,
                       *c->visual, *c->feedback, *c->repredicting);
}

void GameScene::OnPreUpdate(Scope& frameScope, GameSystems& systems, const FrameTime& time, FixedTime& fixedTime,
                            u32 steps, UserInputs& inputs, GameVisual& visual, ControllerFeedback&,
                            bool repredicting) {
    tqPROFILE_ZONE("PreUpdate");
    visual.switchRequested = m_transition && m_transition->IsLoading();
    if (!m_gameplay) return;
    m_gameplay->OnPreUpdate(frameScope, systems, SceneFrameSample(time), fixedTime, s32(steps), inputs, visual, *this,
                            repredicting);
}

void GameScene::OnPostUpdate(Scope& frameScope, GameSystems& systems, internal::ThreadId& t, const FrameTime& time,
                             FixedTime& fixedTime, UserInputs& inputs, GameVisual& visual,
                             ControllerFeedback& feedback, bool repredicting) {
    tqPROFILE_ZONE("PostUpdate");
    if (!m_gameplay) return;
    const PhysXScene* physics = m_gameplay->m_physicsScene;
    FixedTime display = fixedTime;
    if (physics)
        display.time = physics->m_stepper.m_time.simulatedTime + physics->m_stepper.m_time.interpolationOffset;
    if (visual.hold) display.dt = 0.0f;
    m_gameplay->OnPostUpdate(frameScope, systems, &t, SceneFrameSample(time), fixedTime, display, inputs, visual,
                             *this, feedback, repredicting);
    if (repredicting) return;
    m_gameplay->UpdateGui(frameScope, systems, display, inputs, visual);
}

}  // namespace tavik
