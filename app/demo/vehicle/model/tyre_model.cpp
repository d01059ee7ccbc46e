/*
 * Computes a tyre's longitudinal force, lateral force and aligning moment from the load, slips and
 * camber held in a TyreModel. SetTyreType first fills the coefficients from a preset scaled to the
 * tyre's size. An evaluation then turns the inputs into curve factors, takes sines of nested arc
 * tangents and writes the results back into the model. The peak slips written by one evaluation
 * normalise the slips of the next, so a model carries state from call to call. The
 * single-direction functions share the batch's curve builders and setters but do not combine the
 * two slips.
 */
#include "vehicle/model/tyre_model.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "vehicle/model/phys_wheel.h"
#include "vehicle/model/tyre_atan.h"

namespace tavik {

namespace {
struct Preset {
    float grip[6];
    float a0, a1, a2, a3, a4, a6, a7;  // a1 and a6 per 1/d, a3 and a4 per d
    float b0, b1, b2, b6, b7;          // b1 and b7 per 1/d, b6 per 1/d^2
    float b4[4];                       // (base, width) at profile 30 and at 60
    float c0to5[6];
};
// The index is not the tyre type: row 0 serves types 0, 2, 4 and 5, row 1 serves type 1 and row 2
// type 3. The values are positional, so their order must match the fields of Preset.
constexpr Preset kPresets[3] = {
    {{1.0f, 0.6f, 0.6f, 0.6f, 0.25f, 0.1f},
     1.5f,
     -109.0f,
     1280.0f,
     1910.0f,
     9.0f,
     -0.1f,
     -0.1f,
     1.45f,
     -105.0f,
     1300.0f,
     0.0034f,
     -0.008f,
     {550.0f, 250.0f, 350.0f, 250.0f},
     {2.3f, -3.8f, -3.14f, -1.16f, -7.2f, 0.0f}},
    {{1.0f, 0.5f, 0.4f, 0.4f, 0.2f, 0.1f},
     1.6f,
     -85.0f,
     1550.0f,
     1675.0f,
     7.5f,
     -0.14f,
     0.14f,
     1.55f,
     -80.0f,
     1600.0f,
     0.007f,
     0.055f,
     {400.0f, 200.0f, 250.0f, 150.0f},
     {2.1f, -3.9f, -3.9f, -1.26f, -8.2f, 0.025f}},
    {{1.0f, 0.5f, 0.4f, 0.4f, 0.2f, 0.1f},
     1.8f,
     -80.0f,
     1900.0f,
     1675.0f,
     7.5f,
     -0.14f,
     0.14f,
     1.8f,
     -180.0f,
     3000.0f,
     0.007f,
     0.055f,
     {400.0f, 200.0f, 250.0f, 150.0f},
     {2.1f, -3.9f, -3.9f, -1.26f, -8.2f, 0.025f}},
};
// These fill c[7] to c[17], while a preset's c0to5 fills c[0] to c[5]. c[6] keeps what it held, 0
// by default, and at 0 the camber factor in AligningOf's B is 1.
constexpr float kAligningTail[11] = {0.044f, -0.58f, 0.18f,   0.043f, 0.048f, -0.0035f,
                                     -0.18f, 0.14f,  -1.029f, 0.27f,  -1.1f};

// Replaces the coefficients and the grip table but leaves the inputs, outputs and stored peak
// slips alone. The width must not be 0, because the size factor d is used as a divisor.
void ApplyPreset(TyreModel& t, const Preset& p, bool typeZero, float widthMm, float profilePercent, float radius) {
    const float r = std::fabs(radius) < 0.01f ? 0.27f : radius;
    // Grows with the width and the square of the radius: width 225 and radius 0.3 give 0.09 * 225
    // * 0.060966 = 1.235. It also sets the load of 1.5 d, here 1.85 kN, from which friction starts
    // to fall.
    const float d = r * r * widthMm * 0.060966313f;
    const float invD = 1.0f / d;
    const float invD2 = 1.0f / (d * d);
    const float wn = (widthMm - 165.0f) / 180.0f;
    const float pn = (profilePercent - 30.0f) / 30.0f;
    t.widthMm = widthMm;
    t.profilePercent = profilePercent;
    t.sizeScale = d;
    std::copy(std::begin(p.grip), std::end(p.grip), t.surfaceGrip);
    t.a0 = p.a0;
    t.a1 = typeZero ? p.a1 * invD * 0.99f : p.a1 * invD;
    t.a2 = p.a2;
    t.a3 = p.a3 * d;
    t.a4 = p.a4 * d;
    t.a5 = 0.013f;
    t.a6 = p.a6 * invD;
    t.a7 = p.a7;
    t.a8 = 0.019f;
    t.a11 = -11.0f * invD;
    t.a12 = -0.021f;
    // Both blend limits start equal to the coefficient, so blending between them changes nothing
    // until they are set apart.
    t.b0 = t.b0Low = t.b0High = p.b0;
    t.b1 = typeZero ? p.b1 * invD * 0.99f : p.b1 * invD;
    t.b2 = t.b2Low = t.b2High = p.b2;
    t.b3 = 23.3f * invD2;
    // Interpolates over width and profile together and without clamping, so sizes outside the
    // table extrapolate. For preset 0 at width 225 and profile 45, wn = 1/3 and pn = 0.5, which
    // gives 633.3 * 0.5 + 433.3 * 0.5 = 533.3.
    t.b4 = (p.b4[0] + p.b4[1] * wn) * (1.0f - pn) + (p.b4[2] + p.b4[3] * wn) * pn;
    t.b5 = 0.0f;
    t.b6 = p.b6 * invD2;
    t.b7 = p.b7 * invD;
    t.b8 = -0.024f;
    std::copy(std::begin(p.c0to5), std::end(p.c0to5), t.c);
    std::copy(std::begin(kAligningTail), std::end(kAligningTail), t.c + 7);
}

// A NaN in v passes through, as both comparisons with it are false; PeakSearch::Result therefore
// tests for NaN before it calls this.
float Clamp(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

// One curve y = sin(C atan(E atan(B x) + (1 - E) B x)), taken apart at its
// arc tangents so that Evaluate can take those of several curves at once.
struct Curve {
    float C, B, E, x;
    float InnerArgument() const { return B * x; }
    // Expects the arc tangent of InnerArgument taken with the same B and x.
    float OuterArgument(float innerAtan) const { return E * innerAtan + (1.0f - E) * B * x; }
    float Sine(float outerAtan) const { return std::sin(C * outerAtan); }
    float Value() const { return Sine(TyreAtan(OuterArgument(TyreAtan(InnerArgument())))); }
};

// Friction level and grip shared by both directions.
struct FrictionTerms {
    float speedFactor;
    float grip;
    float diggable;
};

FrictionTerms Terms(const TyreModel& t, const TyreSurface& surface) {
    float speed = 0.0f;
    if (t.wheel) speed = std::fabs(t.wheel->GetAngularVelocity() * t.wheel->GetLoadedRadius());
    // Friction drops by 0.002 per unit of rolling speed down to a floor: a speed of 10 gives 1.0,
    // and from 60 on the factor stays at 0.9. Without a wheel the speed is 0 and the factor 1.02.
    const float k = std::max(0.9f, 1.02f - 0.002f * speed);
    float surfaceGrip = t.surfaceGrip[0];
    if (surface.present) {
        const s32 kind = surface.kind;
        // A kind outside the table reads as asphalt rather than past its end.
        surfaceGrip = kind >= 0 && kind < 6 ? t.surfaceGrip[kind] : t.surfaceGrip[0];
    }
    return {k, surfaceGrip * surface.grip * t.frictionMultiplier, surface.diggable};
}
}  // namespace

// Copies out the three values, so an evaluation makes no further calls on the material. A null
// surface returns the defaults with present false, which makes Terms use entry 0 of the grip
// table.
TyreSurface ReadTyreSurface(const IVdMaterial* surface) {
    TyreSurface s;
    if (!surface) return s;
    s.kind = surface->GetSurfaceType();
    s.grip = surface->GetGrip();
    s.diggable = surface->GetDiggable();
    s.present = true;
    return s;
}

void SetTyreType(TyreModel& tyre, s32 type, float widthMm, float profilePercent, float radius) {
    tyre.tyreType = type;
    static constexpr float kAllSeason[6] = {0.8f, 0.7f, 0.7f, 0.7f, 0.3f, 0.1f};
    static constexpr float kWinter[6] = {0.7f, 0.7f, 0.7f, 0.7f, 0.3f, 0.25f};
    switch (type) {
        case 0:
            ApplyPreset(tyre, kPresets[0], true, widthMm, profilePercent, radius);
            break;
        case 1:
            ApplyPreset(tyre, kPresets[1], false, widthMm, profilePercent, radius);
            break;
        case 3:
            ApplyPreset(tyre, kPresets[2], false, widthMm, profilePercent, radius);
            break;
        case 2:
            ApplyPreset(tyre, kPresets[0], true, widthMm, profilePercent, radius);
            // Has to follow ApplyPreset, which writes the preset's own grip row into surfaceGrip.
            std::copy(std::begin(kAllSeason), std::end(kAllSeason), tyre.surfaceGrip);
            break;
        case 4:
        case 5:
            ApplyPreset(tyre, kPresets[0], true, widthMm, profilePercent, radius);
            std::copy(std::begin(kWinter), std::end(kWinter), tyre.surfaceGrip);
            break;
        default:
            break;
    }
}

namespace {

// The curve's shape factor C rarely changes between evaluations: its tangent
// term is kept with the C it was taken for.
struct PeakTangent {
    // Marks the cache as empty: SearchPeak returns before calling Of when C is 0, so the initial
    // tangent is never handed out.
    float shape = 0.0f;
    float tangent = 0.0f;
    float Of(float C) {
        if (C != shape) {
            shape = C;
            tangent = std::tan(1.5707964f / C);
        }
        return tangent;
    }
};

// The peak-slip estimate: two fixed-point steps from slip 10, each through
// one arc tangent.
struct PeakSearch {
    // When false, Result ignores the arc tangents it is given, so the batch can push this tyre's
    // arguments through its rounds without a special case.
    bool bends;
    float t, g, o, B, E, Sh;
    float FirstArgument() const { return (Sh + 10.0f) * B; }
    // Solves E atan(B (x + Sh)) + (1 - E) B (x + Sh) = t for the x outside the arc tangent, which
    // is taken at the previous estimate. With B = 0.2, C = 1.5, E = -1 and Sh = 0, t is 1.732 and
    // g is 2.5, so slip 10 leads to 7.10 and then to 6.72.
    float Step(float atanOfStart) const { return (t - E * atanOfStart - o) * g; }
    float SecondArgument(float firstAtan) const { return (Step(firstAtan) + Sh) * B; }
    float Result(float secondAtan) const {
        if (!bends) return 20.0f;
        const float x2 = Step(secondAtan);
        if (std::isnan(x2)) return 20.0f;
        return Clamp(x2, 0.001f, 20.0f);
    }
    float Value() const { return bends ? Result(TyreAtan(SecondArgument(TyreAtan(FirstArgument())))) : 20.0f; }
};

PeakSearch SearchPeak(PeakTangent& peak, float B, float C, float E, float Sh) {
    const float denominator = (1.0f - E) * B;
    // E = 1 (or B = 0) has no finite estimate: the curve never bends over.
    if (denominator == 0.0f || C == 0.0f) return {false, 0.0f, 0.0f, 0.0f, B, E, Sh};
    // The sine peaks where C times the outer arc tangent reaches pi/2, so the outer argument has
    // to equal tan(pi / (2 C)).
    const float t = peak.Of(C);
    const float g = 1.0f / denominator;
    const float o = B * Sh * (1.0f - E);
    return {true, t, g, o, B, E, Sh};
}

// One cache per direction, since b0 and a0 differ in some presets and a shared cache would be
// recomputed at each switch. The tangent depends on C alone, so tyres evaluated on one thread can
// share it without affecting each other.
thread_local PeakTangent t_longitudinalPeak, t_lateralPeak;

struct LongitudinalCurve {
    Curve curve;
    float D;
};

LongitudinalCurve LongitudinalOf(const TyreModel& t, const FrictionTerms& terms) {
    const float Fz = t.loadKN;
    const float L0 = 1.5f * t.sizeScale;
    // Friction is b2 up to the load L0 and then falls linearly, as the presets' b1 are negative.
    // Type 1 with d = 1.235 has b1 = -64.8, so at 5 kN and q = 0 it is 1600 - 64.8 * 3.15 = 1396.
    float mu = t.b2;
    if (Fz >= L0) {
        // Camber counts relative to a lean of up to 2 degrees that follows the lateral slip. The
        // cap at 10 limits the extra steepness of the fall to a quarter.
        const float q = std::min(std::fabs(t.camberDeg - 2.0f * Clamp(-t.normLatSlip, -1.0f, 1.0f)), 10.0f);
        mu = (1.0f + 0.025f * q) * t.b1 * (Fz - L0) + t.b2;
    }
    // Stops the linear fall at half of b2; a large enough load would otherwise turn friction
    // negative.
    mu = std::max(mu, 0.5f * t.b2);
    // A diggable value of 1 restores b2 and so cancels the loss from load, and 0.5 takes the mean
    // of the two.
    if (terms.diggable != 0.0f) mu = (1.0f - terms.diggable) * mu + terms.diggable * t.b2;
    const float D = terms.speedFactor * mu * terms.grip * Fz;
    // Every preset has no load decay (b5 = 0): e^0 is exactly 1 for any finite load.
    const float decay = t.b5 == 0.0f && std::isfinite(Fz) ? 1.0f : std::exp(-t.b5 * Fz);
    // B is the curve's slope at zero slip divided by C D. With no load or no grip D is 0, and the
    // fixed value avoids the division; the force is still 0 because D multiplies the sine.
    const float B = std::fabs(t.b0 * D) > 0.001f ? decay * (t.b4 * Fz + t.b3 * Fz * Fz) / (t.b0 * D) : 100000.0f;
    const float x = Clamp(t.slipRatioPct, -100.0f, 100.0f);
    const float E = t.b6 * Fz * Fz + t.b7 * Fz + t.b8;
    return {{t.b0, B, E, x}, D};
}

void SetLongitudinal(TyreModel& t, const LongitudinalCurve& l, float sine, float peakSlip) {
    t.fx = l.D * sine;
    t.peakFx = l.D;
    // Becomes the divisor of slipRatioPct in the next batch evaluation. PeakSearch returns at
    // least 0.001, so it is not 0.
    t.peakSlipRatio = peakSlip;
}

// The lateral curve but its B, which needs the arc tangent of loadArgument.
struct LateralCurve {
    // Its B is 0 until SetLateralB runs, so neither the curve nor the lateral peak search may be
    // used before that.
    Curve curve;
    float D, Sh, Sv;
    bool loadShaped;
    float loadArgument;
};

LateralCurve LateralOf(const TyreModel& t, const FrictionTerms& terms) {
    const float Fz = t.loadKN;
    const float L0 = 1.5f * t.sizeScale;
    const float gamma = t.camberDeg, alpha = t.slipAngleDeg;
    float mu = t.a2;
    if (Fz >= L0) mu = (Fz - L0) * t.a1 + t.a2;
    mu = std::max(mu, 0.5f * t.a2);
    // Unlike the longitudinal case, a diggable value of 1 moves friction to a2 - Fz a1, which
    // rises with load because the presets' a1 are negative.
    if (terms.diggable != 0.0f) mu = (t.a2 - Fz * t.a1) * terms.diggable + (1.0f - terms.diggable) * mu;
    const float E = t.a6 * Fz + t.a7;
    const float D = terms.speedFactor * mu * terms.grip * Fz;
    // Covers both divisors behind B: D a0 in SetLateralB and a4 in the load argument.
    const bool loadShaped = std::fabs(D * t.a0) > 0.001f && std::fabs(t.a4) > 0.001f;
    const float Sh = t.a8 * gamma;
    // Camber of the same sign as the slip angle counts half, so 6 becomes 3. With opposite signs,
    // camber beyond 2 degrees is mirrored about 2: 3 becomes 1 and 5 becomes -1. At zero slip
    // angle it is used unchanged.
    float g = gamma;
    if (g > 0.0f && alpha > 0.0f) g = g / 2.0f;
    if (g < 0.0f && alpha < 0.0f) g = g / 2.0f;
    if (g < -2.0f && alpha > 0.0f) g = -4.0f - g;
    if (g > 2.0f && alpha < 0.0f) g = 4.0f - g;
    const float Sv = (t.a11 * Fz + t.a12) * g * Fz;
    return {{t.a0, 0.0f, E, alpha + Sh}, D, Sh, Sv, loadShaped, loadShaped ? Fz / t.a4 : 0.0f};
}

// sin(2 atan(q)) equals 2q / (1 + q^2) for q = Fz / a4, so cornering stiffness is greatest at a
// load of a4: q = 0.5 gives 0.8 and q = 1 gives 1. With a5 = 0.013, each degree of camber takes
// off 1.3 percent.
void SetLateralB(const TyreModel& t, LateralCurve& l, float loadAtan) {
    l.curve.B = l.loadShaped ? (1.0f - std::fabs(t.camberDeg) * t.a5) * std::sin(2.0f * loadAtan) * t.a3 / (l.D * t.a0)
                             : 100000.0f;
}

void SetLateral(TyreModel& t, const LateralCurve& l, float s, float peakSlip) {
    t.fy = l.D * s + l.Sv;
    // The force available on the side the tyre is working: D = 5000 and Sv = 200 give 5200 for a
    // positive sine and 4800 for a negative one.
    t.peakFy = s >= 0.0f ? l.D + l.Sv : l.D - l.Sv;
    t.peakSlipAngle = Clamp(peakSlip, 0.0f, 100.0f);
}

struct AligningCurve {
    Curve curve;
    float D, Sv;
};

// Takes no friction terms, so the surface does not change the moment.
AligningCurve AligningOf(const TyreModel& t) {
    const float* c = t.c;
    const float Fz = t.loadKN, gamma = t.camberDeg, alpha = t.slipAngleDeg;
    const float D = c[1] * Fz * Fz + c[2] * Fz;
    const float B = std::fabs(c[0] * D) > 0.001f ? (c[3] * Fz * Fz + c[4] * Fz) * (1.0f - c[6] * std::fabs(gamma)) *
                                                       std::exp(-c[5] * Fz) / (c[0] * D)
                                                 : 100000.0f;
    const float E = (c[7] * Fz * Fz + c[8] * Fz + c[9]) * (1.0f - c[10] * std::fabs(gamma));
    const float Sh = c[11] * gamma + c[12] * Fz + c[13];
    const float Sv = (c[14] * Fz * Fz + c[15] * Fz) * gamma + c[16] * Fz + c[17];
    return {{c[0], B, E, alpha + Sh}, D, Sv};
}

void SetAligning(TyreModel& t, const AligningCurve& a, float s) {
    t.mz = a.D * s + a.Sv;
    t.peakMz = s >= 0.0f ? a.Sv + a.D : a.D - a.Sv;
}

float Longitudinal(TyreModel& t, const FrictionTerms& terms) {
    const LongitudinalCurve l = LongitudinalOf(t, terms);
    const PeakSearch peak = SearchPeak(t_longitudinalPeak, l.curve.B, l.curve.C, l.curve.E, 0.0f);
    SetLongitudinal(t, l, l.curve.Value(), peak.Value());
    return t.fx;
}

float Lateral(TyreModel& t, const FrictionTerms& terms) {
    LateralCurve l = LateralOf(t, terms);
    SetLateralB(t, l, l.loadShaped ? TyreAtan(l.loadArgument) : 0.0f);
    const PeakSearch peak = SearchPeak(t_lateralPeak, l.curve.B, l.curve.C, l.curve.E, l.Sh);
    SetLateral(t, l, l.curve.Value(), peak.Value());
    return t.fy;
}

}  // namespace

// A local cache keeps this call from replacing the tangent held for either direction.
float PeakSlip(float B, float C, float E, float Sh) {
    PeakTangent peak;
    return SearchPeak(peak, B, C, E, Sh).Value();
}

// Uses the stored slips as they are, without the combined-slip rescaling of Evaluate, and leaves
// the lateral and aligning outputs untouched.
float EvaluateLongitudinal(TyreModel& t, const IVdMaterial* surface) {
    return Longitudinal(t, Terms(t, ReadTyreSurface(surface)));
}

float EvaluateLateral(TyreModel& t, const IVdMaterial* surface) {
    return Lateral(t, Terms(t, ReadTyreSurface(surface)));
}

void Evaluate(TyreModel& t, const IVdMaterial* surface) { Evaluate(t, ReadTyreSurface(surface)); }

void Evaluate(TyreModel& t, const TyreSurface& surface) {
    TyreModel* tyres[1] = {&t};
    const TyreSurface* surfaces[1] = {&surface};
    Evaluate(tyres, surfaces, 1);
}

namespace {
// What one tyre's evaluation keeps between the rounds of arc tangents.
struct TyreRound {
    float sx, sy, rho;
    LongitudinalCurve lon;
    PeakSearch lonPeak, latPeak;
    LateralCurve lat;
    AligningCurve mz;
};

// count may not exceed kTyreBatch, which sizes the arrays. The tyres must be distinct, since the
// first loop already overwrites slips in the models; surfaces are only read and may be shared.
void EvaluateBatch(TyreModel* const* tyres, const TyreSurface* const* surfaces, s32 count) {
    TyreRound rounds[kTyreBatch];
    // The three curves and two peak searches of a tyre are independent: their
    // eleven arc tangents go in three rounds of what each needs, the batch's
    // tyres side by side, four at a time.
    float first[4 * kTyreBatch], second[4 * kTyreBatch], third[4 * kTyreBatch] = {};
    for (s32 i = 0; i < count; ++i) {
        TyreModel& t = *tyres[i];
        TyreRound& r = rounds[i];
        // Divides by the peaks left by the previous evaluation, 10 in a new model. Slips of 12 and
        // 9 against peaks of 10 give sx = 1.2, sy = 0.9, rho = 1.5 and a skid of 0.7 * 0.6 = 0.42.
        r.sx = t.slipRatioPct / t.peakSlipRatio;
        r.sy = t.slipAngleDeg / t.peakSlipAngle;
        r.rho = std::sqrt(r.sx * r.sx + r.sy * r.sy);
        t.longitudinalSkid = t.lateralSkid = r.rho > 0.9f ? std::min(0.7f * (r.rho - 0.9f), 1.5f) : 0.0f;
        if (r.rho > 1.0f) {
            // Past the combined peak both curves are read at the resultant slip: rho = 1.5 with
            // peaks of 10 turns both inputs into 15, signs kept. This overwrites the caller's
            // inputs, so they have to be set again before the next evaluation.
            t.slipAngleDeg = r.sy < 0.0f ? -r.rho * t.peakSlipAngle : r.rho * t.peakSlipAngle;
            t.slipRatioPct = r.sx < 0.0f ? -r.rho * t.peakSlipRatio : r.rho * t.peakSlipRatio;
        }
        // Has to come before LongitudinalOf, which reads normLatSlip for its camber term.
        t.normLatSlip = r.sy;
        t.normLongSlip = r.sx;
        // Neither direction changes what the friction terms read.
        const FrictionTerms terms = Terms(t, *surfaces[i]);
        r.lon = LongitudinalOf(t, terms);
        r.lonPeak = SearchPeak(t_longitudinalPeak, r.lon.curve.B, r.lon.curve.C, r.lon.curve.E, 0.0f);
        r.lat = LateralOf(t, terms);
        r.mz = AligningOf(t);
        float* a = first + 4 * i;
        a[0] = r.lon.curve.InnerArgument();
        a[1] = r.lonPeak.FirstArgument();
        a[2] = r.lat.loadArgument;
        a[3] = r.mz.curve.InnerArgument();
    }
    for (s32 i = 0; i < count; ++i) TyreAtan4(first + 4 * i, first + 4 * i);
    for (s32 i = 0; i < count; ++i) {
        TyreRound& r = rounds[i];
        const float* a = first + 4 * i;
        SetLateralB(*tyres[i], r.lat, a[2]);
        r.latPeak = SearchPeak(t_lateralPeak, r.lat.curve.B, r.lat.curve.C, r.lat.curve.E, r.lat.Sh);
        float* b = second + 4 * i;
        b[0] = r.lon.curve.OuterArgument(a[0]);
        b[1] = r.lonPeak.SecondArgument(a[1]);
        b[2] = r.lat.curve.InnerArgument();
        b[3] = r.latPeak.FirstArgument();
    }
    for (s32 i = 0; i < count; ++i) TyreAtan4(second + 4 * i, second + 4 * i);
    for (s32 i = 0; i < count; ++i) {
        const TyreRound& r = rounds[i];
        float* c = third + 3 * i;
        c[0] = r.lat.curve.OuterArgument(second[4 * i + 2]);
        c[1] = r.latPeak.SecondArgument(second[4 * i + 3]);
        // This inner result waits from the first round because the second round's four slots per
        // tyre are taken, so first must stay intact until here.
        c[2] = r.mz.curve.OuterArgument(first[4 * i + 3]);
    }
    // Arguments are packed three to a tyre without gaps: three tyres fill 9 slots and take three
    // calls, the last of which also reads 3 unused slots. Zero-initialising third gives those a
    // defined value.
    for (s32 i = 0; i < 3 * count; i += 4) TyreAtan4(third + i, third + i);
    for (s32 i = 0; i < count; ++i) {
        TyreModel& t = *tyres[i];
        const TyreRound& r = rounds[i];
        const float* b = second + 4 * i;
        const float* c = third + 3 * i;
        SetLongitudinal(t, r.lon, r.lon.curve.Sine(b[0]), r.lonPeak.Result(b[1]));
        SetLateral(t, r.lat, r.lat.curve.Sine(c[0]), r.latPeak.Result(c[1]));
        if (r.rho > 1.0f) {
            // Gives each direction its share of the resultant: sy = 0.9 and sx = 1.2 with rho =
            // 1.5 leave 0.6 of fy and 0.8 of fx, and a direction without slip gets no force. The
            // peak forces and the aligning moment are not scaled.
            t.fy = std::fabs(r.sy) / r.rho * t.fy;
            t.fx = std::fabs(r.sx) / r.rho * t.fx;
        }
        SetAligning(t, r.mz, r.mz.curve.Sine(c[2]));
    }
}
}  // namespace

void Evaluate(TyreModel* const* tyres, const TyreSurface* const* surfaces, s32 count) {
    // Ten tyres run as a batch of 8 and one of 2; a count of 0 or less does nothing.
    for (s32 i = 0; i < count; i += kTyreBatch) EvaluateBatch(tyres + i, surfaces + i, std::min(count - i, kTyreBatch));
}

}  // namespace tavik
