#pragma once
// The Magic Formula tyre of one wheel (1994 form): coefficients, a grip
// table per surface kind, the inputs of the last evaluation and its outputs.
// Units as the formula expects: kN, degrees, percent, N and N*m.
#include "tavik/core/types.h"

namespace tavik {

class IVdMaterial;
class PhysWheel;

struct TyreModel {
    float surfaceGrip[6] = {1.0f, 0.6f, 0.6f, 0.6f, 0.25f, 0.1f};
    float frictionMultiplier = 1.0f;
    float widthMm = 225.0f, profilePercent = 45.0f;
    s32 tyreType = 0;
    float a0 = 0, a1 = 0, a2 = 0, a3 = 0, a4 = 0, a5 = 0, a6 = 0, a7 = 0, a8 = 0, a11 = 0, a12 = 0;
    float b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0, b7 = 0, b8 = 0;
    // Normal-mode wheels re-blend b0 and b2 between these by lateral slip.
    float b0Low = 0, b2Low = 0, b0High = 0, b2High = 0;
    float sizeScale = 1.0f;
    float c[18] = {};
    float camberDeg = 0, slipAngleDeg = 0, slipRatioPct = 0, loadKN = 0;
    float fx = 0, fy = 0, mz = 0;
    float peakFx = 0, peakFy = 0, peakMz = 0;
    float peakSlipRatio = 10.0f, peakSlipAngle = 10.0f;
    float longitudinalSkid = 0, lateralSkid = 0;
    float normLatSlip = 0, normLongSlip = 0;
    const PhysWheel* wheel = nullptr;  // its spin speed lowers friction a little
};

// Stores the type and applies its preset for the size; types 2, 4 and 5 are
// the type-0 preset with their own grip table; other types only store it.
void SetTyreType(TyreModel& tyre, s32 type, float widthMm, float profilePercent, float radius);
// What the friction terms read of a surface; none counts as plain asphalt
// of grip 1.
struct TyreSurface {
    s32 kind = 0;
    float grip = 1.0f;
    float diggable = 0.0f;
    bool present = false;
};
TyreSurface ReadTyreSurface(const IVdMaterial* surface);
// fx, fy, mz and the other outputs from the inputs, on the given surface.
void Evaluate(TyreModel& tyre, const IVdMaterial* surface);
void Evaluate(TyreModel& tyre, const TyreSurface& surface);
// Several tyres (a car's wheels) with the same results as one at a time in
// their order; their formulas' arc tangents are taken side by side.
inline constexpr s32 kTyreBatch = 8;
void Evaluate(TyreModel* const* tyres, const TyreSurface* const* surfaces, s32 count);
float EvaluateLongitudinal(TyreModel& tyre, const IVdMaterial* surface);
float EvaluateLateral(TyreModel& tyre, const IVdMaterial* surface);
// Estimate of the slip at which the curve peaks, in 0.001..20.
float PeakSlip(float B, float C, float E, float Sh);

}  // namespace tavik
