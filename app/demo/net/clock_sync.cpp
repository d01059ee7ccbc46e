/*
 * Estimates the offset between the client's and the server's clock and steers the simulation clock
 * with it. Receive turns a time answer into an offset sample for AddSample and a round trip for
 * the ping filter; both discard outliers around the median. FixDeltaError runs per snapshot and
 * uses the ping figures to decide how far the fixed-step clock should lead, then leaves it alone,
 * bends its rate or sets it anew. Its correction counter and the filter's trim direction are
 * shared by all clients, so one client's snapshots influence another's corrections.
 */
#include "net/clock_sync.h"

#include <algorithm>
#include <cmath>

#include "net/game_client.h"
#include "net/net_messages.h"
#include "tavik/core/log.h"
#include "tavik/phys/fixed_time_stepper.h"

namespace tavik {

namespace {
ClockSyncGlobals g_clockSync;

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The median, and the root of the summed squared deviations from the mean
// (not divided by the count), of sorted samples.
struct Spread {
    float median;
    float spread;
};
// Needs at least one sample. For 10, 20, 60 the median is 20 and the mean 30, the squared
// deviations sum to 1400 and the spread is 37.4.
Spread RobustCentre(const float* sorted, u32 n) {
    const float median = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) * 0.5f;
    double sum = 0;
    for (u32 i = 0; i < n; ++i) sum += sorted[i];
    const double mean = sum / n;
    double squares = 0;
    for (u32 i = 0; i < n; ++i) squares += (sorted[i] - mean) * (sorted[i] - mean);
    return {median, float(std::sqrt(squares))};
}
bool Inlier(float x, const Spread& s) { return std::fabs(x - s.median) <= s.spread; }
// The mean of the inliers of n sorted samples into mean; false when none.
bool InlierMean(const float* sorted, u32 n, float& mean) {
    // With 10, 20, 60 the last sample lies 40 from the median, beyond 37.4, so the result is 15.
    // If the spread is NaN no sample qualifies and mean keeps the caller's value.
    const Spread s = RobustCentre(sorted, n);
    double sum = 0;
    u32 inliers = 0;
    for (u32 i = 0; i < n; ++i)
        if (Inlier(sorted[i], s)) sum += sorted[i], ++inliers;
    if (inliers) mean = float(sum / inliers);
    return inliers != 0;
}

}  // namespace

ClockSyncGlobals& GetClockSyncGlobals() { return g_clockSync; }
void ResetClockSyncGlobals() { g_clockSync = ClockSyncGlobals(); }

void PingFilter::AddSample(float roundTrip) {
    // The window is sorted, so trimming removes an extreme rather than the oldest sample. Drops
    // alternate between the largest, by shortening the count, and the smallest, by shifting the
    // rest down.
    if (count >= kMaxSamples) {
        bool& front = g_clockSync.trimFromFront;
        if (front) std::copy(window + 1, window + count, window);
        --count;
        front = !front;
    }
    window[count++] = roundTrip;
    std::sort(window, window + count);
    InlierMean(window, count, filteredPing);
    pingDeviation = RobustCentre(window, count).spread;
}

void ClockSyncClient::Reset() {
    confidenceGoal = kInitialGoal;
    lastRequestTime = -1;
    lastRoundTrip = 0;
    // Zero counts are enough to empty the windows; the stale array entries are overwritten before
    // they are read.
    numOffsets = numErrors = 0;
    offsetEstimate = confidence = meanError = 0;
}

void ClockSyncClient::MakeRequest(double now, TimeRequestData& request) {
    const u64 sent = Microseconds(now);
    request.values[0] = sent;
    // Half the last round trip in microseconds is seconds times 500000. At 10 s with offset 2 s
    // and round trip 0.08 s this gives 12040000. A negative offset wraps as unsigned and the
    // addition wraps it back.
    request.values[1] = sent + u64(s64(offsetEstimate * 1000000.0f)) + u64(s64(lastRoundTrip * 500000.0f));
    request.values[2] = 0;
    lastRequestTime = now;
}

void ClockSyncClient::Receive(const TimeRequestData& answer, double now, PingFilter& ping) {
    const u64 microsNow = Microseconds(now);
    const u64 sent = answer.values[1];
    // From a peer: an answer to a request not yet sent cannot be timed.
    if (sent >= microsNow) {
        tqLogWarn("Network", "Time answer for %llu us dropped: not before now (%llu us)", (unsigned long long)sent,
                  (unsigned long long)microsNow);
        return;
    }
    // The check above keeps this subtraction from wrapping to a huge round trip.
    const u64 rtt = microsNow - sent;
    lastRoundTrip = float(double(rtt) * 0.000001);
    // Server time plus half the round trip, minus the local time. Sent at 10000000, read at
    // 10080000 with server time 12040000: 40000 - 10080000 + 12040000 = 2000000, an offset of 2 s.
    const float offset = float(s64(rtt / 2 - microsNow + answer.values[0])) * 0.000001f;
    const float error = float(s64(answer.values[2])) * 0.000001f;
    // Each window restart lowers the goal by 0.05, from 0.98 to 0.93 and so on, down to 0.1.
    if (!AddSample(offset, error)) confidenceGoal = std::max(confidenceGoal - 0.05f, 0.1f);
    ping.AddSample(lastRoundTrip);
}

bool ClockSyncClient::AddSample(float offset, float error) {
    if (numOffsets < kMaxSamples) offsets[numOffsets++] = offset;
    // Errors of a second or more are left out, so numErrors can lag behind numOffsets.
    if (std::fabs(error) < 1.0f && numErrors < kMaxSamples) errors[numErrors++] = error;

    if (numErrors) {
        std::sort(errors, errors + numErrors);
        InlierMean(errors, numErrors, meanError);
    }

    std::sort(offsets, offsets + numOffsets);
    const Spread s = RobustCentre(offsets, numOffsets);
    double sum = 0, logs = 0, product = 1;
    u32 n = 0;
    for (u32 i = 0; i < numOffsets; ++i) {
        if (!Inlier(offsets[i], s)) continue;
        const double x = offsets[i];
        sum += x;
        logs += std::log(std::fabs(x));
        product *= std::fabs(x);
        ++n;
    }
    if (n) {
        // The two geometric means see only magnitudes, so they take their sign from the sum.
        const double sign = sum < 0 ? -1.0 : 1.0;
        float arithmetic = float(sum / n);
        float logarithmic = float(sign * std::exp(logs / n));
        float power = float(sign * std::pow(product, 1.0 / n));
        if (std::isinf(arithmetic)) arithmetic = 0;
        if (std::isinf(logarithmic)) logarithmic = arithmetic;
        if (std::isinf(power)) power = logarithmic;
        // For offsets 2 and 8 the arithmetic mean is 5 and both geometric means are 4, giving
        // 4.33. The checks above replace an infinite mean with the one computed before it.
        offsetEstimate = (arithmetic + logarithmic + power) * 0.33333334f;
    }
    // Ten inliers out of ten with a mean error of 0.002 s give 0.7 + 0.8 * 0.3 = 0.94. Without an
    // error sample confidence is 0.
    confidence = numErrors ? (Clamp(float(n) * 0.1f, 0, 1) + Clamp(float(n) / float(numOffsets), 0, 1)) * 0.35f +
                                 (1.0f - Clamp(std::fabs(meanError) * 100.0f, 0, 1)) * 0.3f
                           : 0.0f;

    if (numOffsets < kMaxSamples) return true;
    // The full window collapses into one sample holding the current estimate, so the next restart
    // comes after 20 more.
    numOffsets = numErrors = 1;
    offsets[0] = offsetEstimate;
    errors[0] = meanError;
    return false;
}

// Clears the stepper's remainders along with the time, so nothing from the old timeline leaks into
// the next step. The step count is derived to match: 12.5 s at a step of 0.01 is 1250.
static void SetClock(FixedTimeStepper& clock, double simulatedTime) {
    FixedTimeStepper::Time& t = clock.m_time;
    t.simulatedTime = simulatedTime;
    t.accumulator = t.quantizeRemainder = t.smoothingCarry = 0;
    t.totalSteps = u32(std::llround(simulatedTime / t.fixedStep));
}

bool ClockSyncClient::FixDeltaError(GameClient& client, const SnapshotData& snapshot, BitStream<0>& block, double now,
                                    FixedTimeStepper& clock, const NetAcceptState& accept) {
    const bool waiting = client.m_state == GameClient::WaitingForInitialState;
    if (!waiting && client.m_state != GameClient::Ready) {
        tqLogError("Network", "state machine failure");
        return false;
    }
    const double step = clock.m_time.fixedStep;
    const PingFilter& ping = client.m_ping;
    // The lead that current ping calls for, never below one step: ping 0.05 and deviation 0.01
    // give 0.07.
    const float bound = std::max(ping.filteredPing + 2.0f * ping.pingDeviation, float(step));
    float& window = client.m_predictionWindow;
    if (window == 0 || std::isnan(window)) window = bound;

    const float age = float(offsetEstimate + now - snapshot.serverTime);
    if (age < 0) {
        const float e = -age;
        tqNetInfo("Faster than light packet, correcting clock sync by %.2fms", e * 1000.0);
        tqAssertMsg(e > 0, "e > 0");
        // A snapshot from the future means the estimate is too low, so it is raised until the age
        // would be zero. The stored samples are untouched, and the next AddSample computes the
        // estimate from them again.
        offsetEstimate += e;
    }
    const double s = snapshot.simulationTime;
    if (waiting) {
        // A whole number of steps: window 0.07, age 0.03 and step 0.01 put the clock 10 steps
        // ahead of the snapshot. The age can still be negative here, hence the floor at zero.
        const double k = std::round((window + std::max(age, 0.0f)) / step);
        SetClock(clock, k * step + s);
        client.m_state = GameClient::Ready;
    } else if (s < client.m_lastSnapshotTime) {
        tqNetInfo("Dropping out of order packet!");
        return false;
    }
    client.m_lastSnapshotTime = s;
    const double lead = clock.m_time.simulatedTime - s;

    s32& counter = g_clockSync.corrections;
    bool reset = false, behind = false;
    if (lead >= 0) {
        // With window 0.07 and step 0.01 the limit is 0.16. The second test can only succeed when
        // the window exceeds bound, and it counts double; a lead within both limits works the
        // counter back down.
        if (lead > 2.0 * window + 2.0 * step) {
            tqNetInfo("We've added %.0fms worth of time!?", (lead - window) * 1000.0);
            counter += 1;
        } else if (lead > 2.0 * bound + 2.0 * step) {
            tqNetInfo("Prediction window was pessimistic - over %.0fms", bound * 1000.0);
            counter += 2;
        } else if (counter > 0) {
            counter -= 1;
        }
    } else {
        tqNetInfo("We've dropped %.0fms worth of time!", (window - lead) * 1000.0);
        // More than half a second behind is reset at once; a smaller deficit is caught up through
        // the rate.
        if (lead < -0.5)
            reset = true;
        else
            behind = true;
    }
    float rate = 1.0f;
    // Seven double counts in a row reach 14 and reset the clock; rate bending starts at the
    // fourth, with 8.
    if (reset || counter > 12) {
        counter = 0;
        tqNetInfo("Resetting local clock");
        window = bound;
        SetClock(clock, std::round(bound / step) * step + s);
    } else if (counter > 6 || behind) {
        // The rate stays within 0.9 and 1.1. With bound 0.07, a lead of 0.17 gives 0.9 and a lead
        // of -0.02 gives 1.09.
        rate = 1.0f + 0.1f * Clamp(float((bound - lead) * 10.0), -1, 1);
    }
    client.m_timeScale = rate;
    // Called after the clock and rate are settled; its result does not affect the return value.
    accept(block, s);
    return true;
}

}  // namespace tavik
