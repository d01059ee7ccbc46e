/*
 * Builds the taps of a one-dimensional Gaussian blur, merging each pair of neighbouring texels
 * into one bilinear sample with a summed weight and a fractional offset.
 */
#include "tavik/core/math/gaussian.h"

#include <cmath>

#include "tavik/core/alloc/scope.h"

namespace tavik {

namespace {

double Gaussian(int i, float sigma) {
    // A zero, negative or NaN sigma becomes a unit spike at 0, which avoids dividing by zero.
    if (!(sigma > 0.0f)) return i == 0 ? 1.0 : 0.0;
    const double s2 = static_cast<double>(sigma) * sigma;
    return std::exp(-static_cast<double>(i) * i / (2.0 * s2)) / std::sqrt(2.0 * M_PI * s2);
}

}  // namespace

GaussianWeights GetBilinearFilterGaussianWeights(Scope& scope, int kernelSize, float sigma) {
    if (!tqVerify(kernelSize >= 0 && kernelSize < (1 << 24))) return {nullptr, nullptr, 0};
    // A kernelSize of 5 gives (5 + 1) / 2 + 1 = 4 taps: the centre and the pairs (1,2), (3,4) and
    // (5,6).
    const u32 n = static_cast<u32>((kernelSize + 1) / 2 + 1);
    auto* coef = static_cast<float*>(scope.Alloc(n * sizeof(float)));
    auto* offset = static_cast<float*>(scope.Alloc(n * sizeof(float)));
    if (!tqVerify(coef && offset)) return {nullptr, nullptr, 0};

    coef[0] = static_cast<float>(2.0 * Gaussian(0, sigma));
    offset[0] = 0.0f;
    double total = coef[0];
    for (u32 j = 1; j < n; ++j) {
        const int a = static_cast<int>(2 * j - 1), b = static_cast<int>(2 * j);
        const double ga = Gaussian(a, sigma), gb = Gaussian(b, sigma);
        const double c = ga + gb;
        coef[j] = static_cast<float>(c);
        // Far taps of a narrow kernel underflow to 0: sample the first texel.
        offset[j] = static_cast<float>(a + (c > 0.0 ? gb / c : 0.0));
        // Pairs count twice for the mirrored side, so coef[0] plus twice the other weights comes
        // to 1 after the division below.
        total += 2.0 * c;
    }
    for (u32 j = 0; j < n; ++j) coef[j] = static_cast<float>(coef[j] / total);
    return {coef, offset, n};
}

}  // namespace tavik
