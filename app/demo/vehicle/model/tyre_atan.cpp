#include "vehicle/model/tyre_atan.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "tavik/core/types.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Argument reduction to |x| < 7/16 by atan(x) = atan(c) + atan((x - c) / (1 + c x))
// for c in {1/2, 1, 3/2, inf}, then an odd polynomial of degree 23 in the
// reduced argument. Every constant and every operation, in its order, is
// what reproduces the library's roundings: no step may be merged or
// reordered (the build keeps contraction off).
namespace tavik {

namespace {
// atan(c) split as a head rounded toward zero and the rest of it.
constexpr float kAtanHi[4] = {0x1.dac670p-2f, 0x1.921fb4p-1f, 0x1.f730bcp-1f, 0x1.921fb4p+0f};
constexpr float kAtanLo[4] = {0x1.586ed2p-28f, 0x1.4442d0p-25f, 0x1.281f68p-25f, 0x1.4442d0p-24f};
// Minimax coefficients of (x - atan(x)) / x^3 as a polynomial in x^2 on
// |x| < 7/16, each the nearest float.
constexpr float kAt[11] = {3.33333333333329318027e-01f,  -1.99999999998764832476e-01f, 1.42857142725034663711e-01f,
                           -1.11111104054623557880e-01f, 9.09088713343650656196e-02f,  -7.69187620504482999495e-02f,
                           6.66107313738753120669e-02f,  -5.83357013379057348645e-02f, 4.97687799461593236017e-02f,
                           -3.65315727442169155270e-02f, 1.62858201153657823623e-02f};
// Bit patterns of |x| bounds: below 2^-29 atan(x) is x, from 2^25 it is pi/2;
// between, the reduction bands start at 7/16, 11/16, 19/16 and 39/16.
constexpr u32 kTiny = 0x31000000u, kHuge = 0x4c000000u, kInf = 0x7f800000u;
constexpr u32 kBand[4] = {0x3ee00000u, 0x3f300000u, 0x3f980000u, 0x401c0000u};

#if defined(__SSE2__)
// Per band (unreduced, then the four reductions) the reduced argument is
// (m a - c) / (c a + m), which spells each band's division operation for
// operation: m a is exact (m in {0, 1, 2}), 1.5 a is the scalar's own
// product, a - 0, a + 0 and 0 a - 1 change nothing.
constexpr float kM[5] = {1.0f, 2.0f, 1.0f, 1.0f, 0.0f};
constexpr float kC[5] = {0.0f, 1.0f, 1.0f, 1.5f, 1.0f};
// Unreduced lanes take head and tail 0: 0 - ((t s - 0) - t) is t - t s exactly.
constexpr float kHead[5] = {0.0f, kAtanHi[0], kAtanHi[1], kAtanHi[2], kAtanHi[3]};
constexpr float kTail[5] = {0.0f, kAtanLo[0], kAtanLo[1], kAtanLo[2], kAtanLo[3]};

struct alignas(16) Lanes {
    u32 bits[4];
};
constexpr Lanes SplatBits(u32 v) { return {{v, v, v, v}}; }
constexpr Lanes Splat(float v) { return SplatBits(std::bit_cast<u32>(v)); }

// A band constant as the first band's value and, per later band, the bits
// that turn the previous band's value into it.
struct BandLanes {
    Lanes first, change[4];
    bool changes[4];
    constexpr explicit BandLanes(const float (&v)[5]) : first(Splat(v[0])), change{}, changes{} {
        for (s32 i = 0; i < 4; ++i) {
            change[i] = SplatBits(std::bit_cast<u32>(v[i]) ^ std::bit_cast<u32>(v[i + 1]));
            changes[i] = v[i] != v[i + 1];
        }
    }
};

struct VectorConstants {
    Lanes at[11];
    BandLanes m{kM}, c{kC}, head{kHead}, tail{kTail};
    Lanes bandMinus1[4], tinyMinus1, hugeMinus1;
    Lanes sign = SplatBits(0x80000000u), largest = SplatBits(kInf - 1u);
    constexpr VectorConstants() : at{} {
        for (s32 i = 0; i < 11; ++i) at[i] = Splat(kAt[i]);
        for (s32 i = 0; i < 4; ++i) bandMinus1[i] = SplatBits(kBand[i] - 1u);
        tinyMinus1 = SplatBits(kTiny - 1u);
        hugeMinus1 = SplatBits(kHuge - 1u);
    }
};
constexpr VectorConstants kVector;

__m128 Load(const Lanes& lanes) { return _mm_load_ps(reinterpret_cast<const float*>(lanes.bits)); }

// Bit patterns of |x| are below 2^31, so signed compares order them.
__m128 Above(__m128i ix, __m128 boundMinus1) {
    return _mm_castsi128_ps(_mm_cmpgt_epi32(ix, _mm_castps_si128(boundMinus1)));
}
#endif

u32 Bits(float x) {
    u32 u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}
}  // namespace

float TyreAtan(float x) {
    const u32 ix = Bits(x) & 0x7fffffffu;
    const bool negative = (Bits(x) >> 31) != 0;
    if (ix >= kHuge) {
        if (ix > kInf) return x + x;
        const float z = kAtanHi[3] + kAtanLo[3];
        return negative ? -z : z;
    }
    if (ix < kTiny) return x;
    s32 id = -1;
    float a = std::fabs(x);
    if (ix >= kBand[0]) {
        if (ix < kBand[1]) {
            id = 0;
            a = (2.0f * a - 1.0f) / (2.0f + a);
        } else if (ix < kBand[2]) {
            id = 1;
            a = (a - 1.0f) / (a + 1.0f);
        } else if (ix < kBand[3]) {
            id = 2;
            a = (a - 1.5f) / (1.0f + 1.5f * a);
        } else {
            id = 3;
            a = -1.0f / a;
        }
    }
    const float z = a * a, w = z * z;
    const float s1 = z * (kAt[0] + w * (kAt[2] + w * (kAt[4] + w * (kAt[6] + w * (kAt[8] + w * kAt[10])))));
    const float s2 = w * (kAt[1] + w * (kAt[3] + w * (kAt[5] + w * (kAt[7] + w * kAt[9]))));
    // The polynomial is odd and every step rounds symmetrically: working on
    // |x| and restoring the sign gives the same bits as working on x.
    const float r = id < 0 ? a - a * (s1 + s2) : kAtanHi[id] - ((a * (s1 + s2) - kAtanLo[id]) - a);
    return negative ? -r : r;
}

#if defined(__SSE2__)
void TyreAtan4(const float in[4], float out[4]) {
    // Read through a pointer the compiler cannot see into, every constant is
    // one whole-vector load; knowing the values, it would rebuild each as a
    // broadcast of a scalar, a shuffle per use.
    const VectorConstants* constants = &kVector;
    asm("" : "+r"(constants));
    const VectorConstants& k = *constants;
    const __m128 x = _mm_loadu_ps(in);
    const __m128 sign = _mm_and_ps(x, Load(k.sign));
    const __m128 a = _mm_xor_ps(x, sign);
    const __m128i ix = _mm_castps_si128(a);
    // The band masks nest: a lane at or above band i is at or above all before it.
    __m128 above[4];
#pragma GCC unroll 4
    for (s32 i = 0; i < 4; ++i) above[i] = Above(ix, Load(k.bandMinus1[i]));
    // The band constants' shapes are known here, their values read through k.
    const auto pick = [&](const BandLanes VectorConstants::*member) {
        const BandLanes& v = k.*member;
        __m128 r = Load(v.first);
#pragma GCC unroll 4
        for (s32 i = 0; i < 4; ++i)
            if ((kVector.*member).changes[i]) r = _mm_xor_ps(r, _mm_and_ps(above[i], Load(v.change[i])));
        return r;
    };
    // From 2^25 on the result is the rounded pi/2, which the last band gives
    // for the largest float (t is then too small to count, or flushed to
    // 0). max and min pass NaN lanes through (they return the NaN operand).
    const __m128 largest = Load(k.largest);
    const __m128 r0 = _mm_min_ps(largest, _mm_max_ps(_mm_and_ps(Above(ix, Load(k.hugeMinus1)), largest), a));
    const __m128 m = pick(&VectorConstants::m), c = pick(&VectorConstants::c);
    const __m128 t = _mm_div_ps(_mm_sub_ps(_mm_mul_ps(m, r0), c), _mm_add_ps(_mm_mul_ps(c, r0), m));
    const __m128 z = _mm_mul_ps(t, t), w = _mm_mul_ps(z, z);
    const auto term = [&](__m128 p, s32 i) { return _mm_add_ps(Load(k.at[i]), _mm_mul_ps(w, p)); };
    const __m128 p1 = term(term(term(term(term(Load(k.at[10]), 8), 6), 4), 2), 0);
    const __m128 p2 = term(term(term(term(Load(k.at[9]), 7), 5), 3), 1);
    const __m128 s = _mm_add_ps(_mm_mul_ps(z, p1), _mm_mul_ps(w, p2));
    const __m128 r = _mm_or_ps(_mm_sub_ps(pick(&VectorConstants::head),
                                          _mm_sub_ps(_mm_sub_ps(_mm_mul_ps(t, s), pick(&VectorConstants::tail)), t)),
                               sign);
    // Below 2^-29 the result is x itself, also for the denormals that
    // arithmetic would read as 0.
    const __m128 computed = Above(ix, Load(k.tinyMinus1));
    _mm_storeu_ps(out, _mm_or_ps(_mm_and_ps(computed, r), _mm_andnot_ps(computed, x)));
}
#else
void TyreAtan4(const float in[4], float out[4]) {
    for (s32 i = 0; i < 4; ++i) out[i] = TyreAtan(in[i]);
}
#endif

}  // namespace tavik
