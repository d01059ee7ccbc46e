#pragma once
// Turns variable frame times into whole fixed-length simulation steps. The
// physics scene owns one and calls Update once per frame on the physics task;
// readers take the fixed step and the interpolation offset from m_time right
// after it, on the same task. No lock: one caller only.
#include <type_traits>

#include "tavik/core/types.h"

namespace tavik {

class FixedTimeStepper {
public:
    // The tick rate the scene keeps when it is handed an unusable step.
    static constexpr double kDefaultFixedStep = 1.0 / 300.0;

    struct Time {
        double accumulator = 0;        // time owed; below fixedStep after every free update
        double quantizeRemainder = 0;  // frame time that quantisation has not handed out yet
        double smoothingCarry = 0;     // held back (or paid out early) by smoothing
        double realTime = 0;           // sum of the effective frame times
        double simulatedTime = 0;      // steps run x fixedStep
        double lastStepTime = 0;       // the last update's steps x fixedStep
        u32 totalSteps = 0;
        double fixedStep = 0;
        double interpolationOffset = 0;  // accumulator - fixedStep, through single precision
    };

    // Non-owning reference to the caller's step callable, valid for one
    // Update: (simulated time, accumulator, step limit, fixed step, forced
    // count or -1) -> steps run.
    class StepFunction {
    public:
        template <class F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, StepFunction>)
            StepFunction(F&& f)  // NOLINT(google-explicit-constructor)
            : m_object(const_cast<void*>(static_cast<const void*>(&f))),
              m_call([](void* o, double time, double acc, u32 limit, double step, s32 force) -> u32 {
                  return (*static_cast<std::remove_reference_t<F>*>(o))(time, acc, limit, step, force);
              }) {}
        u32 operator()(double time, double acc, u32 limit, double step, s32 force) const {
            return m_call(m_object, time, acc, limit, step, force);
        }

    private:
        void* m_object;
        u32 (*m_call)(void*, double, double, u32, double, s32);
    };

    // A step that is not a positive finite number is refused (logged) and
    // kDefaultFixedStep used; maxSteps 0 means no bound of the caller's;
    // quantizeRate 0 turns quantisation off.
    FixedTimeStepper(double fixedStep, s32 maxSteps, double quantizeRate);

    // adjustTime: quantise and smooth this frame's time. forceSteps >= 0
    // demands exactly that many steps. Returns the steps run.
    u32 Update(double deltaTime, StepFunction stepFunction, bool adjustTime, s32 forceSteps);

    // After a saved state was restored: nothing owed, the clock at the state's
    // time. A time that is not a finite count of 32-bit steps is refused.
    bool Restore(double simulatedTime);
    // Whether Restore would take the time; nothing is logged or changed.
    bool Accepts(double simulatedTime) const;

    void SetSmoothing(bool on) { m_smoothing = on; }
    // The rate the caller runs the clock at against real time (its frame
    // times already scaled by it). Above 1 the step limit grows with it: a
    // clock sped up to make up lost time keeps up at the lowest frame rate
    // the limit is for, where the plain limit would drop what it gains.
    void SetRate(double rate) { m_rate = rate; }

    Time m_time;
    double m_quantizeRate;
    s32 m_maxSteps;
    bool m_smoothing = true;
    double m_rate = 1.0;
    double m_previousDelta = 0;

private:
    // A bad frame time is logged once per stepper, not once per frame.
    bool m_reportedBadDelta = false;
};

}  // namespace tavik
