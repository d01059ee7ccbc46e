/*
 * Turns frame time into a number of fixed steps and keeps actor matrices from step to step. The
 * stepper leaves the stepping to the function it is given, then books the returned count into its
 * clock. Within each step the scene calls ClearDirty on the pool first and writes the new matrices
 * after it.
 */
#pragma once
// The scene's fixed-step clock and its pool of interpolated actor transforms
// come from their own files. Until those land on this branch, the least of
// both that the scene uses is here; delete the #else part once they exist.
#if __has_include("phys/fixed_time_stepper.h") && __has_include("phys/interpolated_transform_pool.h")
#include "phys/fixed_time_stepper.h"
#include "phys/interpolated_transform_pool.h"
#else
#include <cmath>

#include "tavik/core/alloc/scope.h"
#include "tavik/core/math/mat4.h"

namespace tavik {

class FixedTimeStepper {
public:
    struct Time {
        double accumulator = 0;
        double simulatedTime = 0;
        double fixedStep = 0;
        double interpolationOffset = 0;
        s32 totalSteps = 0;
    };
    FixedTimeStepper(double fixedStep, s32 maxSteps, double) : m_maxSteps(maxSteps) { m_time.fixedStep = fixedStep; }

    // fn(simulatedTime, accumulator, limit, fixedStep, forceSteps) -> steps.
    template <class F>
    u32 Update(double deltaTime, F&& fn, bool, s32 forceSteps) {
        // A negative or non-finite frame time counts as none, so the clock cannot run back.
        if (!std::isfinite(deltaTime) || deltaTime < 0) deltaTime = 0;
        const bool forced = forceSteps >= 0;
        const u32 limit = forced ? u32(forceSteps) : u32(m_maxSteps);
        const bool zeroDelta = deltaTime == 0;
        if (forced && zeroDelta) deltaTime = forceSteps * m_time.fixedStep;
        double acc = m_time.accumulator + deltaTime;
        const u32 steps = fn(m_time.simulatedTime, acc, limit, m_time.fixedStep, forced ? forceSteps : -1);
        // Forced steps without frame time pay for themselves and leave the accumulator as it was.
        // Otherwise only the remainder stays: 1.75 s at a 0.5 s step leaves 0.25, and steps beyond
        // the limit are dropped, not carried over.
        if (forced && zeroDelta)
            acc -= forceSteps * m_time.fixedStep;
        else if (acc >= m_time.fixedStep)
            acc -= m_time.fixedStep * std::floor(acc / m_time.fixedStep);
        m_time.accumulator = acc < 0 ? 0 : acc;
        m_time.interpolationOffset = float(m_time.accumulator - m_time.fixedStep);
        m_time.totalSteps += s32(steps);
        m_time.simulatedTime += steps * m_time.fixedStep;
        return steps;
    }

    Time m_time;
    s32 m_maxSteps;
};

class InterpolatedTransformPool {
public:
    // Capacity is rounded up to a multiple of 64: 100 becomes 128, 64 stays.
    InterpolatedTransformPool(Scope& scope, u32 count) : m_capacity((count + 63) & ~63u) {
        for (Mat4*& buffer : m_transforms) {
            buffer = scope.Alloc<Mat4>(m_capacity);
            for (u32 i = 0; i < m_capacity; ++i) buffer[i] = Mat4Identity();
        }
    }
    void SetTransform(u32 slot, const Mat4& m) {
        if (slot < m_capacity) m_transforms[m_current][slot] = m;
    }
    // Fills all three buffers so that no earlier pose of the slot remains.
    void ResetTransform(u32 slot, const Mat4& m) {
        if (slot < m_capacity) m_transforms[0][slot] = m_transforms[1][slot] = m_transforms[2][slot] = m;
    }
    // Switches between buffers 0 and 1, so the matrices written before the call stay in the other
    // one.
    void ClearDirty(double) {
        if (!m_frozen) m_current = 1 - m_current;
    }

    u32 m_capacity;
    s32 m_current = 0;
    Mat4* m_transforms[3];
    bool m_frozen = false;
};

}  // namespace tavik
#endif
