/*
 * Converts uneven frame times into a number of equal simulation steps. Update optionally quantises
 * and smooths the frame time, adds it to an accumulator and lets the caller's step function run
 * the steps, then books the count it returns. Time that rounding or averaging withholds is carried
 * to a later frame. The accumulator keeps the fraction of a step left over, from which the
 * interpolation offset is derived. Restore moves the clock to a saved time and clears those
 * carries.
 */
#include "tavik/phys/fixed_time_stepper.h"

#include <cmath>
#include <limits>

#include "tavik/core/assert.h"
#include "tavik/core/log.h"

namespace tavik {

FixedTimeStepper::FixedTimeStepper(double fixedStep, s32 maxSteps, double quantizeRate)
    : m_quantizeRate(quantizeRate), m_maxSteps(maxSteps) {
    // A script tick rate of 0 arrives here as +inf.
    if (!(std::isfinite(fixedStep) && fixedStep > 0)) {
        tqLogError("Phys", "Fixed time step %g is not a positive number of seconds; using %g", fixedStep,
                   kDefaultFixedStep);
        fixedStep = kDefaultFixedStep;
    }
    m_time.fixedStep = fixedStep;
    // The negated form also rejects NaN, for which each comparison is false.
    if (!(std::isfinite(quantizeRate) && quantizeRate >= 0)) {
        tqLogError("Phys", "Frame-time quantisation rate %g is not usable; quantisation is off", quantizeRate);
        m_quantizeRate = 0;
    }
    if (maxSteps < 0) {
        tqLogError("Phys", "Maximum step count %d is negative; using no bound", maxSteps);
        m_maxSteps = 0;
    }
}

u32 FixedTimeStepper::Update(double deltaTime, StepFunction stepFunction, bool adjustTime, s32 forceSteps) {
    tqAssert(deltaTime < std::numeric_limits<float>::infinity());
    if (!(std::isfinite(deltaTime) && deltaTime >= 0)) {
        if (!m_reportedBadDelta) {
            tqLogWarn("Phys", "Frame time %g is not a finite non-negative number of seconds; counted as 0", deltaTime);
            m_reportedBadDelta = true;
        }
        deltaTime = 0;
    }
    // The first test reports NaN and plus infinity; minus infinity passes it and is caught by
    // isfinite.
    if (!tqVerify(m_time.accumulator < std::numeric_limits<float>::infinity()) || !std::isfinite(m_time.accumulator))
        m_time.accumulator = 0;

    const double fixedStep = m_time.fixedStep;
    double acc = m_time.accumulator;
    u32 limit = static_cast<u32>(m_maxSteps);
    const bool zeroDelta = deltaTime == 0;
    const bool forced = forceSteps >= 0;

    if (forced) {
        limit = static_cast<u32>(forceSteps);
        // Forced steps without a frame time bring their own: three steps of 0.01 add 0.03 here,
        // and the same 0.03 is taken out after stepping, leaving the earlier remainder as it was.
        if (zeroDelta) deltaTime = forceSteps * fixedStep;
    } else {
        // A long stall would otherwise run every owed step in one frame.
        if (limit == 0) limit = static_cast<u32>(std::fmax(1.0, std::fmin(std::round(1.0 / fixedStep), 1e9)));
        // Faster playback owes more steps per frame, so the bound grows with it: a 0.01 s step
        // gives 100 by default, and rate 2 makes it 200.
        if (m_rate > 1.0 && std::isfinite(m_rate))
            limit = static_cast<u32>(std::fmin(std::round(limit * m_rate), 1e9));
        if (adjustTime) {
            const double q = m_quantizeRate;
            if (q != 0) {
                // Rounds to the nearest tick and carries the error. At rate 100, 0.0234 s becomes
                // 2 ticks or 0.02 s, and 0.0034 s joins the next frame.
                const double t = deltaTime + m_time.quantizeRemainder;
                float n = static_cast<float>(std::floor(q * t + 0.5));
                if (n < 0) n = 0;
                deltaTime = n / q;
                m_time.quantizeRemainder = t - deltaTime;
            }
            if (m_smoothing) {
                const double t = deltaTime + m_time.smoothingCarry;
                // A frame after a long one (0.1 s as a float) is not averaged.
                const double s = m_previousDelta >= static_cast<double>(0.1f) ? t : (m_previousDelta + t) * 0.5;
                m_previousDelta = deltaTime;
                deltaTime = s > 0 ? s : 0;
                // The average changes when time is spent, not how much: after 0.010, a frame of
                // 0.020 yields 0.015 and carries 0.005.
                m_time.smoothingCarry = t - deltaTime;
            } else if (m_time.smoothingCarry != 0) {
                // Smoothing was switched off with time still owed; it is paid into the accumulator
                // once.
                acc += m_time.smoothingCarry;
                m_time.smoothingCarry = 0;
            }
        }
    }

    acc += deltaTime;
    const u32 steps = stepFunction(m_time.simulatedTime, acc, limit, fixedStep, forceSteps);

    if (forced && zeroDelta) {
        tqAssertMsg(steps == static_cast<u32>(forceSteps), "steps == forceSteps");
        acc -= forceSteps * fixedStep;
    } else if (acc >= fixedStep) {
        // Whole steps the limit held back are dropped. The product can round
        // just above acc; the true remainder is never negative.
        acc = std::fmax(0.0, acc - fixedStep * std::floor(acc / fixedStep));
    }

    tqAssertMsg(acc >= 0, "accumulator >= 0");
    m_time.accumulator = acc;
    m_time.interpolationOffset = static_cast<float>(acc - fixedStep);
    m_time.totalSteps += steps;
    m_time.lastStepTime = steps * fixedStep;
    // Advances by the steps that ran, so it falls behind realTime when the limit drops some.
    m_time.simulatedTime += m_time.lastStepTime;
    m_time.realTime += deltaTime;
    tqAssert(m_time.interpolationOffset <= 0 && m_time.interpolationOffset >= -1);
    return steps;
}

bool FixedTimeStepper::Accepts(double simulatedTime) const {
    // The quotient must fit u32 because Restore stores it as totalSteps. NaN fails the comparisons
    // and is refused.
    const double ticks = std::round(simulatedTime / m_time.fixedStep);
    return simulatedTime >= 0 && ticks <= std::numeric_limits<u32>::max();
}

bool FixedTimeStepper::Restore(double simulatedTime) {
    const double ticks = std::round(simulatedTime / m_time.fixedStep);
    if (!Accepts(simulatedTime)) {
        tqLogError("Phys", "Restored simulation time %g is not a step count of this clock; clock kept", simulatedTime);
        return false;
    }
    // Time gathered before the restore must not trigger a step after it.
    m_time.accumulator = 0;
    m_time.quantizeRemainder = 0;
    m_time.smoothingCarry = 0;
    m_time.simulatedTime = simulatedTime;
    m_time.totalSteps = static_cast<u32>(ticks);
    return true;
}

}  // namespace tavik
