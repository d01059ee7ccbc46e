#pragma once
// The traffic drivers' braking model: measured stopping distances at four
// brake levels, looked up through piecewise-linear curves, answer how hard
// to brake and what speed to aim for when a lower target lies ahead. The
// same curve type interpolates positions along a driver's look-ahead.
#include "tavik/core/assert.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/types.h"
#include "tutorial/trafficai.h"

namespace tavik {

// Accessors of curve points: the point type they read and the value.
struct GetCurveFloat {
    using Source = float;
    static float Get(const float* p, u32 i) { return p[i]; }
};
struct GetCumulativeDistance {
    using Source = TrafficAiState::Waypoint;
    static float Get(const Source* p, u32 i) { return p[i].distance; }
};
struct GetWaypoint {
    using Source = TrafficAiState::Waypoint;
    static TVec4<float> Get(const Source* p, u32 i) { return p[i].position; }
};

inline float CurveLerp(float a, float b, float t) { return a + (b - a) * t; }
inline TVec4<float> CurveLerp(const TVec4<float>& a, const TVec4<float>& b, float t) {
    return Vec4Add(a, Vec4Scale(Vec4Sub(b, a), t));
}

// Points by index; the x values either grow or shrink with the index. The
// curve does not own its arrays.
template <class GetX, class GetY, class X, class Y>
struct PiecewiseLinearCurve {
    PiecewiseLinearCurve(u32 n, const typename GetX::Source* xs, const typename GetY::Source* ys, bool asc)
        : count(n), x(xs), y(ys), ascending(asc) {
        tqAssertMsg(count, "count");
    }

    Y Evaluate(X at) const {
        if (count == 0 || !x || !y) return Y();
        const u32 last = count - 1;
        u32 a = 0, b = 0;
        if (ascending) {
            at = Clamp(at, GetX::Get(x, 0), GetX::Get(x, last));
            u32 i = 1;
            while (i < count && !(at < GetX::Get(x, i))) ++i;
            a = Min(i - 1, last);
            b = Min(i, last);
        } else {
            at = Clamp(at, GetX::Get(x, last), GetX::Get(x, 0));
            u32 j = 0;
            while (j + 1 < count && !(at > GetX::Get(x, j))) ++j;
            if (j + 1 >= count) j = last;
            a = Min(j > 0 ? j - 1 : 0, last);
            b = Min(a + 1, last);
        }
        const X xa = GetX::Get(x, a), xb = GetX::Get(x, b);
        const Y ya = GetY::Get(y, a);
        if (xb == xa) return ya;
        return CurveLerp(ya, GetY::Get(y, b), (at - xa) / (xb - xa));
    }

    u32 count;
    const typename GetX::Source* x;
    const typename GetY::Source* y;
    bool ascending;

private:
    static X Clamp(X v, X lo, X hi) { return v < lo ? lo : (v > hi ? hi : v); }
    static u32 Min(u32 a, u32 b) { return a < b ? a : b; }
};

using BrakeCurve = PiecewiseLinearCurve<GetCurveFloat, GetCurveFloat, float, float>;
using LookAheadCurve = PiecewiseLinearCurve<GetCumulativeDistance, GetWaypoint, float, TVec4<float>>;

// The stopping tables: speeds 0, 10 ... 100 km/h and the metres needed to
// stop from them at each brake level.
struct BrakeTables {
    static constexpr u32 kPoints = 11;
    static constexpr u32 kLevels = 4;
    static const float kSpeeds[kPoints];
    static const float kLevel[kLevels];  // 0.1, 0.3, 0.5, 1.0
    static const float kStop[kLevels][kPoints];
    // Speed to stopping distance, and its inverse.
    static BrakeCurve StopCurve(u32 level) { return BrakeCurve(kPoints, kSpeeds, kStop[level], true); }
    static BrakeCurve SpeedForCurve(u32 level) { return BrakeCurve(kPoints, kStop[level], kSpeeds, true); }
};

// Five-point curves over levels 0, 0.1, 0.3, 0.5, 1.0 and the speeds from
// which those levels stop within a distance; the curves point into the
// record's own arrays.
struct BrakeCurvesAtDistanceResult {
    float levels[5];
    float speeds[5];
    BrakeCurve brakeToSpeed() const { return BrakeCurve(5, levels, speeds, true); }
    BrakeCurve speedToBrake() const { return BrakeCurve(5, speeds, levels, false); }
};
void BrakeCurvesAtDistance(float distance, BrakeCurvesAtDistanceResult& out);

// All in km/h and metres: v the current speed, cap the planned speed, target
// the speed wanted at distance.
float SuggestedBrake(float v, float cap, float target, float distance);
float ApproachSpeed(float v, float cap, float target, float distance);
// The full-brake and half-brake stopping distances at speed.
float FullBrakeStoppingDistance(float speed);
float HalfBrakeStoppingDistance(float speed);

// A fresh waypoint at distance along the state's look-ahead (which must not
// be empty), its position interpolated.
TrafficAiState::Waypoint LookAheadAt(const TrafficAiState& state, float distance);

}  // namespace tavik
