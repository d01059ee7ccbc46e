#include "tutorial/trafficbraking.h"

#include <cmath>

namespace tavik {

const float BrakeTables::kSpeeds[kPoints] = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100};
const float BrakeTables::kLevel[kLevels] = {0.1f, 0.3f, 0.5f, 1.0f};
// Measured on the traffic cars. Full brake stops later than half brake above
// 20 km/h (the wheels lock); the values are kept as measured.
const float BrakeTables::kStop[kLevels][kPoints] = {
    {0.0f, 7.8122f, 21.3072f, 32.6756f, 62.0001f, 98.2844f, 147.4088f, 193.8392f, 245.8054f, 312.5826f, 374.2722f},
    {0.0f, 2.0129f, 8.2898f, 12.6734f, 21.7059f, 33.8613f, 48.6401f, 64.0644f, 82.8295f, 103.3481f, 126.2144f},
    {0.0f, 0.655f, 2.845f, 7.6916f, 13.7337f, 21.6766f, 31.5855f, 42.6612f, 55.9508f, 70.8689f, 87.4724f},
    {0.0f, 0.7508f, 3.7656f, 8.73f, 15.4999f, 24.3665f, 35.1891f, 47.3283f, 61.6518f, 77.3634f, 95.0262f},
};

namespace {

constexpr float kBrakeLevels[5] = {0.0f, 0.1f, 0.3f, 0.5f, 1.0f};

// Levels never fall and distances or speeds never rise along the list, so
// both curves over them stay monotonic.
void BrakeMakeMonotonic(float (&levels)[5], float (&falling)[5]) {
    for (u32 i = 1; i < 5; ++i) {
        if (levels[i] < levels[i - 1]) levels[i] = levels[i - 1] + 0.001f;
        if (falling[i] > falling[i - 1]) falling[i] = falling[i - 1] - 0.001f;
    }
}

float BrakeTargetSpeed(float cap, float target) {
    const float t = std::floor(target);
    return t < cap ? t : cap;
}

}  // namespace

float FullBrakeStoppingDistance(float speed) { return BrakeTables::StopCurve(3).Evaluate(speed); }
float HalfBrakeStoppingDistance(float speed) { return BrakeTables::StopCurve(2).Evaluate(speed); }

void BrakeCurvesAtDistance(float distance, BrakeCurvesAtDistanceResult& out) {
    for (u32 i = 0; i < 5; ++i) out.levels[i] = kBrakeLevels[i];
    out.speeds[0] = 100.0f;
    for (u32 b = 0; b < BrakeTables::kLevels; ++b) out.speeds[b + 1] = BrakeTables::SpeedForCurve(b).Evaluate(distance);
    BrakeMakeMonotonic(out.levels, out.speeds);
}

float SuggestedBrake(float v, float cap, float target, float distance) {
    const float t = BrakeTargetSpeed(cap, target);
    if (t >= v) return 0.0f;
    float levels[5], needed[5];
    for (u32 i = 0; i < 5; ++i) levels[i] = kBrakeLevels[i];
    needed[0] = 9000.0f;
    for (u32 b = 0; b < BrakeTables::kLevels; ++b) {
        const BrakeCurve stop = BrakeTables::StopCurve(b);
        needed[b + 1] = stop.Evaluate(v) - stop.Evaluate(t);
    }
    if (needed[1] > 9000.0f) needed[1] = 8999.999f;
    BrakeMakeMonotonic(levels, needed);
    const BrakeCurve levelToDistance(5, levels, needed, true);
    const BrakeCurve distanceToLevel(5, needed, levels, false);
    // A quarter brake would still stop with a metre to spare: not yet.
    if (distance > 15.0f && levelToDistance.Evaluate(0.25f) < distance + 1.0f) return 0.0f;
    const float b = distanceToLevel.Evaluate(distance);
    return b >= 0.05f ? b : 0.0f;
}

float ApproachSpeed(float v, float cap, float target, float distance) {
    const float t = BrakeTargetSpeed(cap, target);
    if (t >= v) return t;
    BrakeCurvesAtDistanceResult curves;
    BrakeCurvesAtDistance(distance, curves);
    // The two curves are inverse: this is the distance as a speed, kept
    // between the gentle-brake speed for it and 100.
    const float g = curves.brakeToSpeed().Evaluate(curves.speedToBrake().Evaluate(distance));
    float m = cap;
    if (distance < 5.0f) {
        const float slide = (1.0f - 0.2f * distance) * t + 0.2f * distance * v;
        if (slide < m) m = slide;
    }
    const float aim = g > t ? g : t;
    return aim < m ? aim : m;
}

TrafficAiState::Waypoint LookAheadAt(const TrafficAiState& state, float distance) {
    TrafficAiState::Waypoint out;
    const u32 n = state.numLookAhead < TrafficAiState::kMaxLookAhead ? state.numLookAhead
                                                                       : TrafficAiState::kMaxLookAhead;
    tqAssertMsg(n, "count");
    if (n == 0) return out;
    out.position = LookAheadCurve(n, state.lookAhead, state.lookAhead, true).Evaluate(distance);
    return out;
}

}  // namespace tavik
